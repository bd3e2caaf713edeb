# What a user installs: the programs (their install rules are beside them), the manual pages,
# and the named-network folder; `cpack -G DEB` in the build folder makes a Debian package of it.
add_subdirectory(${PROJECT_SOURCE_DIR}/man ${PROJECT_BINARY_DIR}/man)

# The named-network folders exist even when the build had no published files to put there.
foreach(network ${VARDEL_NAMED_NETWORKS})
  install(DIRECTORY DESTINATION ${VARDEL_NAMED_NETWORK_FOLDER}/${network})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "vardel maintainers <vardel@tollmere.invalid>")
# Debian's machine-readable copyright file: the programs are linked statically, so the package
# carries the licences of the libraries built into them (GMP's version is the one linked).
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION share/doc/vardel)

set(CPACK_PACKAGE_NAME vardel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "genesis documents for Ethereum test networks")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_PACKAGE_DESCRIPTION
    "windrel, quarnel and ovalith read one YAML network configuration and print its
execution-layer genesis in the Geth, Besu and chainspec formats; fillwick fills
$NAME references in configuration templates from the environment and env files;
vardel-hash prints the genesis block hash of files in any of the three formats;
vardel-beacon writes the consensus-layer config.yaml and genesis.ssz of the same network.
The named-network folders hold whatever published genesis files the build had.")
# The programs are linked statically unless VARDEL_STATIC is off; then dpkg-shlibdeps (dpkg-dev)
# names the libraries they need.
if(NOT VARDEL_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
