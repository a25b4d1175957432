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
  # Links between the tree's own targets, for tests/layering: one line
  # "DIR TARGET DIR LIBRARY" each, directories relative to the source root.
  set(listing "")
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
    list(REMOVE_DUPLICATES links)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH dir "${CMAKE_SOURCE_DIR}" "${dir}")
    foreach(item IN LISTS links)
      if(TARGET "${item}")
        get_target_property(imported ${item} IMPORTED)
        if(NOT imported)
          get_target_property(item_dir ${item} SOURCE_DIR)
          file(RELATIVE_PATH item_dir "${CMAKE_SOURCE_DIR}" "${item_dir}")
          string(APPEND listing "${dir} ${t} ${item_dir} ${item}\n")
        endif()
        continue()
      endif()
      if(item MATCHES "^\\$<|::|^-|^/" OR item IN_LIST POOL_PLAIN_LIBRARIES)
        continue()
      endif()
      message(FATAL_ERROR "${t} links \"${item}\", which is not a target: add the folder that defines it "
                          "(or the package that provides it) before linking it.")
    endforeach()
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/layering_links.txt" "${listing}")
endfunction()
