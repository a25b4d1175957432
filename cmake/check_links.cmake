# pool_check_links(): stops the configure when a target links a name that no
# CMakeLists.txt defines. Without it CMake passes the name on as "-lname" and
# the fault shows up only at link time, or not at all for a library that
# happens to be installed. Names with "::" are checked by CMake itself; paths,
# linker flags and generator expressions are left alone.

# System libraries linked by their plain name.
set(POOL_PLAIN_LIBRARIES dl m pthread rt)

function(_pool_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _pool_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(pool_check_links)
  _pool_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    set(links "")
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${t} ${prop})
      if(items)
        list(APPEND links ${items})
      endif()
    endforeach()
    foreach(item IN LISTS links)
      if(TARGET "${item}" OR item MATCHES "^\\$<|::|^-|^/" OR item IN_LIST POOL_PLAIN_LIBRARIES)
        continue()
      endif()
      message(FATAL_ERROR "${t} links \"${item}\", which is not a target: add the folder that defines it "
                          "(or the package that provides it) before linking it.")
    endforeach()
  endforeach()
endfunction()
