# The Debian package, made by CPack from what `cmake --install` installs
# (scripts/package runs it on a release build): stripped binaries, shared
# library dependencies found by dpkg-shlibdeps, installed under /usr.
# Include from the top CMakeLists.txt after every install rule.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalmoclipboard)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KalmoClipBoard developers")
set(CPACK_PACKAGE_CONTACT "KalmoClipBoard developers <kalmoclipboard@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt and decrypt text for mail, chat and the clipboard")
set(CPACK_PACKAGE_DESCRIPTION
    "KalmoClipBoard sends text privately through any channel that carries plain
text. A message is compressed, encrypted with Twofish under a fresh session
key and wrapped with RSA-OAEP for every recipient, then written as an
armoured Base64 block to paste into mail or chat. The package holds the
desktop program kalmoclipboard and the command line program kalmo; both
keep their keys in the user's data directory.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
