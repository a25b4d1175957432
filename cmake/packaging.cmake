# `cmake --install build --prefix P` and `cpack -G DEB` (run in build/).
#
#   game   -> package pool-game:   bin/pool, share/pool/{assets,config},
#             share/applications/pool.desktop, share/icons/hicolor/*/apps/pool.png
#   server -> package pool-server: bin/pool-relay, bin/pool-game-server,
#             bin/pool-servers, share/pool-server/{config,data},
#             lib/systemd/system/pool-{relay,game-server}.service
#
# The binaries find these folders from their own location (../share/...), so
# an installed tree runs wherever it is put. Nothing else (tests, tools,
# benchmarks) is installed.

if(POOL_BUILD_GAME)
  install(TARGETS pool RUNTIME DESTINATION bin COMPONENT game)
  install(DIRECTORY ${POOL_ASSET_DIR}/ DESTINATION share/pool/assets COMPONENT game)
  install(FILES ${CMAKE_SOURCE_DIR}/config/settings.json DESTINATION share/pool/config COMPONENT game)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/pool.desktop DESTINATION share/applications COMPONENT game)
  install(FILES ${POOL_ASSET_DIR}/appIcon.png DESTINATION share/icons/hicolor/256x256/apps
          RENAME pool.png COMPONENT game)
  install(FILES ${POOL_ASSET_DIR}/appIcon@2x.png DESTINATION share/icons/hicolor/512x512/apps
          RENAME pool.png COMPONENT game)
endif()

if(POOL_BUILD_SERVER)
  install(TARGETS pool-relay pool-game-server pool-servers RUNTIME DESTINATION bin COMPONENT server)
  install(FILES ${CMAKE_SOURCE_DIR}/server/config/relay.json ${CMAKE_SOURCE_DIR}/server/config/game.json
          DESTINATION share/pool-server/config COMPONENT server)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/server/config/examples DESTINATION share/pool-server/config
          COMPONENT server)
  install(FILES ${CMAKE_SOURCE_DIR}/server/data/wall.json DESTINATION share/pool-server/data COMPONENT server)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/server/data/wall DESTINATION share/pool-server/data COMPONENT server)
  # The units name the binaries by absolute path, so they are written at
  # install time, when the prefix is known (cpack installs with DESTDIR and
  # the final prefix, see CPACK_SET_DESTDIR).
  foreach(unit pool-relay pool-game-server)
    install(CODE "
      set(POOL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
      configure_file(\"${CMAKE_SOURCE_DIR}/packaging/systemd/${unit}.service.in\"
                     \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/${unit}.service\" @ONLY)
      message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/${unit}.service\")
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/${unit}.service\")"
      COMPONENT server)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME pool)
set(CPACK_PACKAGE_VENDOR "Pool developers")
set(CPACK_PACKAGE_CONTACT "Pool developers <pool@localhost>")
set(CPACK_PACKAGE_VERSION_MAJOR 1)
set(CPACK_PACKAGE_VERSION_MINOR 0)
set(CPACK_PACKAGE_VERSION_PATCH 0)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Staged with DESTDIR and the final prefix, so what is written at install time
# (the units) names /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Depends from the libraries the binaries link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME pool-game)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# Loaded at run time, not linked: the text font and the image codecs SDL_image opens.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_GAME_DESCRIPTION "pool game: eight-ball, nine-ball, arcade puzzles and online frames
A landscape pool game: frames against a computer opponent, an arcade of ball
puzzles in four stages, practice, a guided tutorial and online one-to-one
frames through the servers of the pool-server package.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME pool-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${CMAKE_SOURCE_DIR}/packaging/deb/postinst;${CMAKE_SOURCE_DIR}/packaging/deb/prerm;${CMAKE_SOURCE_DIR}/packaging/deb/postrm")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "relay and game server of the pool game, with systemd units
The TCP relay that forwards online frames between players and the HTTP game
server that registers devices, pairs players and keeps profiles (SQLite, or
PostgreSQL for several nodes). pool-relay.service and pool-game-server.service
run them as the pool-server user, settings in /etc/pool-server, data in
/var/lib/pool-server.")

include(CPack)
