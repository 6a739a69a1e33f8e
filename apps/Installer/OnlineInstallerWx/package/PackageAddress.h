#pragma once

#include "WebAddress.h"

#include <string>

// The package address from the update server's answer, parsed once and
// judged: an http or https address with a host and no credentials, that the
// library reads as written (no form it would have to rewrite, no blank or
// control character), whose path (not its query or fragment) ends with the
// package's extension (".dmg"); an https address alone where tlsOnly (an
// installer that asks its update server over https never fetches what it
// opens in clear). Invalid when it is not accepted.
WebAddress acceptedPackageAddress(const std::string& text, const std::string& extension,
                                  bool tlsOnly);

// A mirror of the package at address: accepted as the package address is,
// and naming the same file. Invalid when it is not taken.
WebAddress acceptedMirror(const std::string& text, const WebAddress& address,
                          const std::string& extension, bool tlsOnly);

// The address a redirect of the package request (or its signature) leads to:
// the Location resolved against the address that answered, when it is an
// http or https address with a host and no credentials, and never from https
// to http. Invalid when it is not followed.
WebAddress acceptedRedirect(const WebAddress& from, const std::string& location);

// Where a package's signature is: its address followed by SIGNATURE_SUFFIX,
// for the installer and the release check alike.
WebAddress signatureAddress(const WebAddress& packageAddress);

// The name a package address gives its file: the last segment of its path,
// percent-decoded; empty when there is none or it does not decode.
std::string packageFileName(const WebAddress& address);
