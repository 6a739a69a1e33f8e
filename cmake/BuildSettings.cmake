# The build settings: each value is set here and nowhere else, and checked.
# Included by the project, and runnable on its own, which the tests of the
# refused settings do (PROJECT_VERSION and PROJECT_SOURCE_DIR given):
#   cmake -DPROJECT_VERSION=0.1.0 -DPROJECT_SOURCE_DIR=. -DUPDATE_OS=Linux -P cmake/BuildSettings.cmake

# The sample update server on this machine (tools/sample-server), which the
# demo and the tests serve.
set(SAMPLE_UPDATE_HOST "127.0.0.1:8080")
set(UPDATE_HOST "${SAMPLE_UPDATE_HOST}" CACHE STRING
    "Update server: \"host\" (port 80) or \"host:port\"")
if(APPLE)
    set(default_open_command "/usr/bin/open")
else()
    set(default_open_command "/usr/bin/xdg-open")
endif()
set(OPEN_COMMAND "${default_open_command}" CACHE FILEPATH
    "Program that opens the downloaded package")
# What the update query says of the system ("o=") and the package's file name
# in the download folder: a Linux release asks for a Linux package.
set(UPDATE_OS "mac" CACHE STRING "The operating system the update query names (\"o=\")")
# No "-": the update server names its answers SYSTEM-devel and SYSTEM-bBUILD.
if(NOT UPDATE_OS MATCHES "^[a-z0-9_]+$")
    message(FATAL_ERROR "UPDATE_OS must be made of a-z, 0-9 and \"_\", not \"${UPDATE_OS}\"")
endif()
# What the update query and every request say of the installer; the defaults
# are what today's update servers expect. A server can tell installer builds
# apart when the vendor sets them. Nothing that could end the query's value, split
# a header line or end the string the build compiles in.
set(UPDATE_QUERY_BUILD "000.000.000.001" CACHE STRING
    "The installer build the update query names (\"b=\")")
if(NOT UPDATE_QUERY_BUILD MATCHES "^[0-9A-Za-z._~-]+$")
    message(FATAL_ERROR "UPDATE_QUERY_BUILD must be made of letters, digits and . _ ~ -, "
        "not \"${UPDATE_QUERY_BUILD}\"")
endif()
set(HTTP_USER_AGENT "wxWidgets 2.x" CACHE STRING "The User-Agent of every request")
if(NOT HTTP_USER_AGENT MATCHES "^[!-~]([ -~]*[!-~])?$" OR HTTP_USER_AGENT MATCHES "[\"\\]")
    message(FATAL_ERROR "HTTP_USER_AGENT must be printable ASCII without quotes, backslashes or "
        "blanks at either end, not \"${HTTP_USER_AGENT}\"")
endif()
set(PACKAGE_FILE_NAME "online.dmg" CACHE STRING
    "File name of the downloaded package, with the extension of the packages the server names")
if(NOT PACKAGE_FILE_NAME MATCHES "^[^/]+\\.[^/.]+$")
    message(FATAL_ERROR "PACKAGE_FILE_NAME must be a file name with an extension and no "
        "slash, such as \"online.deb\", not \"${PACKAGE_FILE_NAME}\"")
endif()
set(DOWNLOAD_CHUNK_BYTES 524288 CACHE STRING "Bytes read per download pass")
set(DOWNLOAD_PAUSE_US 1000000 CACHE STRING "Pause after each download pass, in microseconds")
if(NOT DOWNLOAD_CHUNK_BYTES MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "DOWNLOAD_CHUNK_BYTES must be a positive number of bytes")
endif()
if(NOT DOWNLOAD_PAUSE_US MATCHES "^[0-9]+$")
    message(FATAL_ERROR "DOWNLOAD_PAUSE_US must be a number of microseconds")
endif()

set(UPDATE_SCHEME "http" CACHE STRING
    "How the device list and the update query are fetched: \"http\" or \"https\"")
set_property(CACHE UPDATE_SCHEME PROPERTY STRINGS http https)
if(NOT UPDATE_SCHEME MATCHES "^https?$")
    message(FATAL_ERROR "UPDATE_SCHEME must be \"http\" or \"https\"")
endif()
set(CA_BUNDLE "" CACHE FILEPATH
    "PEM file of the certificate authorities trusted for https, installed with the installer (empty: the system's store)")
if(NOT CA_BUNDLE STREQUAL "" AND (NOT IS_ABSOLUTE "${CA_BUNDLE}" OR NOT EXISTS "${CA_BUNDLE}"
                                   OR IS_DIRECTORY "${CA_BUNDLE}"))
    message(FATAL_ERROR "CA_BUNDLE must be empty or the absolute path of a PEM file, not "
        "\"${CA_BUNDLE}\"")
endif()
# What goes to every user must trust some server and carry no secret: PEM
# certificates and nothing else (an authority's key sent out, in any form,
# would let anyone issue certificates that every installer trusts). Read as
# hexadecimal first: CMake's text stops at a NUL byte, and whatever follows
# one would go unseen.
if(NOT CA_BUNDLE STREQUAL "")
    file(READ "${CA_BUNDLE}" ca_bundle_hex HEX)
    string(REGEX REPLACE "(..)" "\\1 " ca_bundle_hex "${ca_bundle_hex}")
    string(FIND " ${ca_bundle_hex}" " 00 " ca_bundle_nul)
    unset(ca_bundle_hex)
    if(NOT ca_bundle_nul EQUAL -1)
        message(FATAL_ERROR "CA_BUNDLE must be PEM certificates and nothing else: "
            "\"${CA_BUNDLE}\" holds a NUL byte")
    endif()
    file(READ "${CA_BUNDLE}" ca_bundle_text)
    if(NOT ca_bundle_text MATCHES "-----BEGIN CERTIFICATE-----")
        message(FATAL_ERROR "CA_BUNDLE must be a PEM file with at least one certificate "
            "(\"-----BEGIN CERTIFICATE-----\"): \"${CA_BUNDLE}\" holds none")
    endif()
    string(REGEX REPLACE "-----BEGIN CERTIFICATE-----[A-Za-z0-9+/=\r\n]*-----END CERTIFICATE-----"
        "" ca_bundle_rest "${ca_bundle_text}")
    string(REGEX MATCH "-----BEGIN [A-Z ]*-----" ca_bundle_block "${ca_bundle_rest}")
    if(ca_bundle_block)
        message(FATAL_ERROR "CA_BUNDLE must be PEM certificates and nothing else: "
            "\"${CA_BUNDLE}\" holds \"${ca_bundle_block}\"")
    endif()
    if(NOT ca_bundle_rest MATCHES "^[ \t\r\n]*$")
        message(FATAL_ERROR "CA_BUNDLE must be PEM certificates and nothing else: "
            "\"${CA_BUNDLE}\" holds other bytes beside them (a key in DER, say)")
    endif()
    unset(ca_bundle_text)
    unset(ca_bundle_rest)
endif()
# Where the vendor offers a newer installer, named in the message that a
# package this build can never accept gets (another key, an older package).
set(VENDOR_DOWNLOAD_PAGE "" CACHE STRING
    "https address of the vendor's page with the newest installer, named when a newer one is needed (empty: none named)")
if(NOT VENDOR_DOWNLOAD_PAGE STREQUAL "" AND NOT VENDOR_DOWNLOAD_PAGE MATCHES "^https?://[]!#-[^-~]+$")
    message(FATAL_ERROR "VENDOR_DOWNLOAD_PAGE must be empty or an http or https address of "
        "printable ASCII without blanks, quotes or backslashes, not \"${VENDOR_DOWNLOAD_PAGE}\"")
endif()
# The second line of a minisign.pub file, or several separated by spaces (the
# current key and the next, while the vendor changes keys). Set, no package is
# opened unless its minisign signature (the package address followed by
# ".minisig") verifies with one of them.
set(PACKAGE_PUBLIC_KEY "" CACHE STRING
    "minisign public keys (\"RW...\", separated by spaces) that sign the packages; empty: packages are not signed")
# Base64 of "Ed", an 8-byte key id and a 32-byte Ed25519 key: 56 characters
# (CMake's expressions have no counted repetition).
string(REPLACE " " ";" public_keys "${PACKAGE_PUBLIC_KEY}")
foreach(public_key IN LISTS public_keys)
    string(LENGTH "${public_key}" public_key_length)
    if(NOT public_key MATCHES "^RW[QRST][A-Za-z0-9+/]+$" OR NOT public_key_length EQUAL 56)
        message(FATAL_ERROR "PACKAGE_PUBLIC_KEY must be the public key line of a minisign.pub "
            "file (56 characters starting with \"RW\"), or several separated by spaces, not "
            "\"${PACKAGE_PUBLIC_KEY}\"")
    endif()
endforeach()

option(ALLOW_UNSIGNED_PACKAGES
    "Build for a real update server without PACKAGE_PUBLIC_KEY (opens unsigned packages)" OFF)
option(ALLOW_PLAIN_HTTP_UPDATES
    "Build for a real update server with UPDATE_SCHEME http (the network can choose the answer)" OFF)
include(${PROJECT_SOURCE_DIR}/cmake/SignedRelease.cmake)

# Seconds since 1970: a package signed earlier (the "timestamp:" of its
# signature's trusted comment) is never opened. 0: no bound.
set(OLDEST_PACKAGE_TIMESTAMP 0 CACHE STRING
    "Oldest signing time of a package the installer opens, in seconds since 1970 (0: any)")
if(NOT OLDEST_PACKAGE_TIMESTAMP MATCHES "^[0-9]+$" OR OLDEST_PACKAGE_TIMESTAMP MATCHES "^[0-9]{19}")
    message(FATAL_ERROR "OLDEST_PACKAGE_TIMESTAMP must be a number of seconds since 1970, "
        "not \"${OLDEST_PACKAGE_TIMESTAMP}\"")
endif()

# The desktop entry's, the icon's and the windows' name.
set(APPLICATION_ID "com.corvane.OnlineInstaller")
# The installed command's name, and the name of its data folder in share/.
set(COMMAND_NAME "corvane-online-installer")
# The installer's version, everywhere it is named: --version, the Debian
# package's version and file name, its changelog, the macOS bundle, the man
# page and the AppStream release. Debian's rules: a digit first, then letters,
# digits and . + ~.
set(INSTALLER_VERSION "${PROJECT_VERSION}" CACHE STRING
    "The installer's version (--version, the packages, the man page, the metadata)")
if(NOT INSTALLER_VERSION MATCHES "^[0-9][0-9A-Za-z.+~]*$")
    message(FATAL_ERROR "INSTALLER_VERSION must be a version that starts with a digit and "
        "holds only letters, digits and . + ~ (such as 1.2.0), not \"${INSTALLER_VERSION}\"")
endif()
