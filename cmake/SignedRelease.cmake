# A release for a real update server opens only packages that the vendor
# signed: configuring refuses one without PACKAGE_PUBLIC_KEY unless
# ALLOW_UNSIGNED_PACKAGES says that is meant. The sample server on this
# machine (127.0.0.0/8 as a canonical dotted quad, localhost or [::1], with
# or without a port) needs no key. Included by the project, and runnable on
# its own for the checks:
#   cmake -DUPDATE_HOST=... -DPACKAGE_PUBLIC_KEY=... -DALLOW_UNSIGNED_PACKAGES=... -P cmake/SignedRelease.cmake
# A canonical dotted quad: decimal octets from 0 to 255 without leading
# zeros. Any other form ("127.0.0.08", "127.0.0.256") is a name to libcurl,
# which asks the name server for it.
set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])")
set(loopback_host "^(127\\.${octet}\\.${octet}\\.${octet}|localhost|\\[::1\\])(:[0-9]+)?$")
if("${PACKAGE_PUBLIC_KEY}" STREQUAL "" AND NOT "${UPDATE_HOST}" MATCHES "${loopback_host}")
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
