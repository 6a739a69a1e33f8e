#include "EndingMessages.h"

#include "DownloadWorker.h"
#include "TranslatedFormat.h"

#include <wx/translation.h>

const char* const INCOMPLETE_TEXT = wxTRANSLATE(
    "Corvane driver wasn't downloaded completely.\nProbably there was a internet "
    "connection problem ");
const char* const SAVE_FAILED_TEXT = wxTRANSLATE(
    // TRANSLATORS: %s is the path of the package file.
    "The Corvane driver could not be saved to %s.\nPlease check the free disk space and "
    "run the installer again.");
const char* const NOT_VERIFIED_TEXT = wxTRANSLATE(
    "The downloaded Corvane driver could not be verified and has been deleted.\nPlease "
    "run the installer again.");
const char* const NEWER_INSTALLER_TEXT = wxTRANSLATE(
    "The downloaded Corvane driver cannot be accepted by this installer and has been "
    "deleted.\nRunning it again will not help: please get a newer Corvane Driver Installer.");
const char* const NEWER_INSTALLER_AT_TEXT = wxTRANSLATE(
    // TRANSLATORS: %s is the address of the vendor's download page.
    "The downloaded Corvane driver cannot be accepted by this installer and has been "
    "deleted.\nRunning it again will not help: please get a newer Corvane Driver Installer "
    "from %s.");
const char* const OLDER_THAN_VERIFIED_TEXT = wxTRANSLATE(
    "The downloaded Corvane driver is older than one this computer has already verified, "
    "so it has been deleted.\nThe server may not be up to date yet, or an old driver was "
    "sent in its place: please run the installer again later.");
const char* const SIGNED_AHEAD_TEXT = wxTRANSLATE(
    "The downloaded Corvane driver is dated in the future, so it has been deleted.\nPlease "
    "check that this computer's date and time are right and run the installer again; if "
    "they are, try again tomorrow.");
const char* const OPEN_FAILED_TEXT = wxTRANSLATE(
    // TRANSLATORS: %s is the path of the package file.
    "The Corvane driver was downloaded to %s, but it could not be opened.\nPlease open "
    "it from there to install it.");

const char* const UNDECODABLE_CODING_TEXT = wxTRANSLATE(
    // TRANSLATORS: %s is a content coding the server named, such as "compress".
    "The server sent the Corvane driver in a form that this installer cannot read (%s), so "
    "nothing was saved.\nPlease run the installer again later; if this happens again, contact "
    "Corvane support.");

wxString endingWarning(PackageVerdict verdict, const wxString& path,
                       const wxString& vendorDownloadPage, const wxString& coding) {
    switch (verdict) {
        case PackageVerdict::Whole:
            return wxString();
        case PackageVerdict::Incomplete:
            return wxGetTranslation(INCOMPLETE_TEXT);
        case PackageVerdict::SaveFailed:
            return translatedText(SAVE_FAILED_TEXT, {path});
        case PackageVerdict::NotVerified:
            return wxGetTranslation(NOT_VERIFIED_TEXT);
        case PackageVerdict::NeedsNewerInstaller:
            return vendorDownloadPage.empty()
                       ? wxGetTranslation(NEWER_INSTALLER_TEXT)
                       : translatedText(NEWER_INSTALLER_AT_TEXT, {vendorDownloadPage});
        case PackageVerdict::OlderThanVerified:
            return wxGetTranslation(OLDER_THAN_VERIFIED_TEXT);
        case PackageVerdict::SignedAhead:
            return wxGetTranslation(SIGNED_AHEAD_TEXT);
        case PackageVerdict::DownloadFailed:
            return wxGetTranslation(DOWNLOAD_ERROR_TEXT);
        case PackageVerdict::UndecodableCoding:
            return translatedText(UNDECODABLE_CODING_TEXT, {coding});
    }
    return wxGetTranslation(DOWNLOAD_ERROR_TEXT);
}
