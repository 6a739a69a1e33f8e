#pragma once

#include <wx/string.h>

#include <string>

// Whether the worker may request this address: "http" or "https" with a host, and
// nothing in it that could change what the request says (no control character
// and no blank).
bool isAcceptedPackageAddress(const wxString& address);

// Whether the package request may follow a redirect from one address to
// another: to an address the worker accepts, and never from https to http.
bool isAcceptedRedirect(const wxString& from, const wxString& to);

// The name a package address gives its file: the last segment of its path,
// percent-decoded; empty when there is none or it does not decode.
std::string packageFileName(const wxString& address);
