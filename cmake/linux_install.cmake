# tandor-update installed on Linux, by `cmake --install` and in the .deb that CPack builds from the
# same rules (`cpack -G DEB`): the program, its manual page made from its --help by help2man, the
# bash and zsh completions, and the udev rule that gives the user logged in at the seat the
# device's serial ports and keeps ModemManager off them.
include(GNUInstallDirs)

set(TANDOR_INSTALL_SOURCES "${CMAKE_SOURCE_DIR}/src/cli/install")
set(TANDOR_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
  "Where the udev rule is installed, under the prefix (udev reads /usr/lib and /usr/local/lib)")

install(TARGETS tandor-update RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${TANDOR_INSTALL_SOURCES}/70-tandor-update.rules"
  DESTINATION "${TANDOR_UDEV_RULES_DIR}")
install(FILES "${TANDOR_INSTALL_SOURCES}/tandor-update.bash"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME tandor-update)
# zsh on Debian reads packaged completions from /usr/share/zsh/vendor-completions and local ones
# from /usr/local/share/zsh/site-functions. CPack installs under a staging folder that ends in
# /usr, so the folder is chosen when the installation runs, by the prefix it runs with.
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"/usr/?$\")
    set(tandor_zsh_folder vendor-completions)
  else()
    set(tandor_zsh_folder site-functions)
  endif()
  file(INSTALL \"${TANDOR_INSTALL_SOURCES}/_tandor-update\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${tandor_zsh_folder}\")
")

# The manual page runs the program's --help (its --version names the package too, which is no part
# of a manual page): not in a build whose programs cannot run here, nor under the sanitizers
# (whose report at exit would be taken for the help text).
find_program(TANDOR_HELP2MAN help2man)
find_program(TANDOR_GZIP gzip)
if(CMAKE_CROSSCOMPILING OR TANDOR_SANITIZE)
  message(STATUS "Not built in this configuration: the manual page of tandor-update")
elseif(NOT TANDOR_HELP2MAN OR NOT TANDOR_GZIP)
  message(WARNING "help2man or gzip is missing (scripts/setup.sh installs them): tandor-update "
    "is installed without its manual page")
else()
  set(man_page "${CMAKE_CURRENT_BINARY_DIR}/tandor-update.1")
  add_custom_command(OUTPUT "${man_page}.gz"
    COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 "${TANDOR_HELP2MAN}" --no-info --section=1
      "--version-string=${PROJECT_VERSION}"
      "--include=${TANDOR_INSTALL_SOURCES}/tandor-update.h2m" "--output=${man_page}"
      "$<TARGET_FILE:tandor-update>"
    COMMAND "${TANDOR_GZIP}" -9 -n -f "${man_page}"
    DEPENDS tandor-update "${TANDOR_INSTALL_SOURCES}/tandor-update.h2m"
    COMMENT "Making the manual page of tandor-update from its --help"
    VERBATIM)
  add_custom_target(tandor-update-manpage ALL DEPENDS "${man_page}.gz")
  install(FILES "${man_page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandor-update)
set(CPACK_PACKAGE_CONTACT "TandorUpdate developers <tandor-update@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "firmware upgrade for the TELNOVA RW45PLUS Mobile WiFi that keeps the device's data")
set(CPACK_PACKAGE_DESCRIPTION
  "tandor-update upgrades the firmware of the TELNOVA RW45PLUS Mobile WiFi and keeps the \
device's own data (NV items, EFS files, Wi-Fi MAC and calibration files). It carries the firmware \
package, a udev rule that gives the logged-in user the device's serial ports and keeps \
ModemManager off them, and `tandor-update doctor`, which checks that set-up.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
