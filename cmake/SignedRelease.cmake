# A release for a real update server opens only packages that the vendor
# signed, and asks that server over https, so that no one on the network
# chooses the device list or the package address: configuring refuses one
# without PACKAGE_PUBLIC_KEY unless ALLOW_UNSIGNED_PACKAGES says that is meant,
# and one with UPDATE_SCHEME http unless ALLOW_PLAIN_HTTP_UPDATES does. The
# sample server on this machine (127.0.0.0/8 as a canonical dotted quad,
# localhost or [::1], with or without a port) needs neither. Included by the
# project, and runnable on its own for the checks:
#   cmake -DUPDATE_HOST=... -DUPDATE_SCHEME=... -DPACKAGE_PUBLIC_KEY=...
#         -DALLOW_UNSIGNED_PACKAGES=... -DALLOW_PLAIN_HTTP_UPDATES=... -P cmake/SignedRelease.cmake
# A canonical dotted quad: decimal octets from 0 to 255 without leading
# zeros. Any other form ("127.0.0.08", "127.0.0.256") is a name to libcurl,
# which asks the name server for it.
set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])")
set(loopback_host "^(127\\.${octet}\\.${octet}\\.${octet}|localhost|\\[::1\\])(:[0-9]+)?$")
if("${UPDATE_HOST}" MATCHES "${loopback_host}")
    return()
endif()
if("${PACKAGE_PUBLIC_KEY}" STREQUAL "")
    if(NOT ALLOW_UNSIGNED_PACKAGES)
        message(FATAL_ERROR "UPDATE_HOST \"${UPDATE_HOST}\" is a real update server, but "
            "PACKAGE_PUBLIC_KEY is empty: the installer would open whatever package the "
            "network delivers. Set PACKAGE_PUBLIC_KEY to the public key line of the release "
            "key (the second line of minisign.pub), or set ALLOW_UNSIGNED_PACKAGES=ON to build "
            "an unsigned release all the same.")
    endif()
    message(WARNING "ALLOW_UNSIGNED_PACKAGES=ON: this release has no PACKAGE_PUBLIC_KEY and "
        "opens whatever package the network delivers from \"${UPDATE_HOST}\".")
endif()
if(NOT "${UPDATE_SCHEME}" STREQUAL "https")
    if(NOT ALLOW_PLAIN_HTTP_UPDATES)
        message(FATAL_ERROR "UPDATE_HOST \"${UPDATE_HOST}\" is a real update server, but "
            "UPDATE_SCHEME is http: anyone on the network between a user and the server can "
            "choose the answer, and with it the package address and the device list. Set "
            "UPDATE_SCHEME=https, or set ALLOW_PLAIN_HTTP_UPDATES=ON to build a plain-http "
            "release all the same.")
    endif()
    message(WARNING "ALLOW_PLAIN_HTTP_UPDATES=ON: this release asks \"${UPDATE_HOST}\" over "
        "plain http, where anyone on the network can choose the answer.")
endif()
