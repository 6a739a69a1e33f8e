// The installer's verifier and the real "minisign -V" judge the same files.
#include "Minisign.h"
#include "PackageSignature.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// What one case hands to both verifiers, and what the installer's claims are.
struct SignedPackage {
    // The package's contents, not a path. The test writes them out under the case's own name.
    std::string package;
    std::string signature;
    // A bound of 0 asks nothing of the signing time, so a case that leaves the claims alone is
    // judged on the file name only.
    PackageClaims claims{"online.dmg", 0};
};

// A signing time before any of the signatures made here, and one after.
const std::int64_t LONG_AGO = 1700000000;
// This exceeds 2147483647, the most a signed 32-bit integer holds, so the type must stay 64 bits
// wide.
const std::int64_t FAR_AHEAD = 4000000000;

// Keys and signatures, made once with minisign for every case.
struct Material {
    // Members are initialised in the order they are declared, and both keys are made inside this
    // directory, so it must stay above them. Destruction runs the other way round, so the
    // directory outlives the keys.
    TempDirectory directory{"oi-minisign"};
    MinisignKey key{directory.path(), "key"};
    MinisignKey otherKey{directory.path(), "other"};
    std::string package;
    std::string signature;        // "ED", by key
    std::string legacySignature;  // "Ed", by key
    std::string otherKeySignature;
    std::string otherFileSignature;
    // The trusted comment that goes with it names driver-1.0.dmg, so only the name in that comment
    // sets it apart from a good signature.
    std::string renamedSignature;  // the same bytes, signed as another file
    std::string commentWithoutFile;
    std::string spaceSeparated;  // as older minisign versions wrote it
    std::string fileAlone;
};

// The contents depend on nothing but the count, so every run signs the same bytes. The i / 251
// term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256 is (7936 + 1)
// % 256 = 1.
std::string packageBytes(size_t count) {
    std::string text(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char>((i * 31 + i / 251) % 256);
    }
    return text;
}

// Makes the files and signs them, but reports no failure itself: a signature that could not be
// made stays an empty string, which the test looks for before it judges anything.
std::unique_ptr<Material> makeMaterial() {
    auto material = std::make_unique<Material>();
    Material& m = *material;
    const std::string package = m.directory.file("online.dmg");
    const std::string other = m.directory.file("other.dmg");
    // The case package_byte_changed flips a bit at offset 100000, so the package must stay longer
    // than that.
    m.package = packageBytes(200000);
    writeFile(package, m.package);
    writeFile(other, packageBytes(1000));
    const std::string signature = m.directory.file("made.minisig");
    const std::string renamed = m.directory.file("driver-1.0.dmg");
    writeFile(renamed, m.package);
    // Every signature is written to the same path, so its text is read back at once, before the
    // next call replaces it. An empty comment leaves the trusted comment to minisign, which then
    // writes the time, the file name and, for the prehashed kind, a mark of that.
    const auto signedBy = [&](const MinisignKey& key, const std::string& file, bool legacy,
                              const std::string& comment = std::string()) {
        return key.sign(file, signature, legacy, comment) ? readFile(signature) : std::string();
    };
    m.signature = signedBy(m.key, package, false);
    m.legacySignature = signedBy(m.key, package, true);
    m.otherKeySignature = signedBy(m.otherKey, package, false);
    m.otherFileSignature = signedBy(m.key, other, false);
    m.renamedSignature = signedBy(m.key, renamed, false);
    // A comment given here takes the place of minisign's own, so this one is properly signed and
    // yet carries neither a timestamp nor a file name.
    m.commentWithoutFile = signedBy(m.key, package, false, "Corvane driver 2.1");
    // Spaces stand here where minisign now puts tabs. The time lies between LONG_AGO and
    // FAR_AHEAD.
    m.spaceSeparated = signedBy(m.key, package, false, "timestamp:1797246261 file:online.dmg");
    m.fileAlone = signedBy(m.key, package, false, "file:online.dmg");
    return material;
}

// The text with one character of the given line changed to another base64
// character (or letter).
std::string withCharacterChanged(const std::string& text, int line, size_t column) {
    size_t start = 0;
    for (int i = 0; i < line; ++i) {
        start = text.find('\n', start) + 1;
    }
    std::string changed = text;
    char& c = changed[start + column];
    // An 'A' becomes 'B' and anything else becomes 'A', so the result differs whatever stood
    // there, and the line keeps its length and still reads as base64.
    c = c == 'A' ? 'B' : 'A';
    return changed;
}

// The search goes on behind the inserted text. That matters when the replacement contains what is
// sought, as with "\n" and "\r\n": starting again at the same place would find the new newline for
// ever. The text sought must not be empty, since an empty one matches everywhere and the loop
// would not end.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct SignatureCase {
    // Also the name of the files the case writes, the last part of the test's name and the key
    // into REFUSALS. It must be unique and hold only letters, digits and underscores, as
    // googletest requires of such names.
    const char* name;
    // Gets a copy of the good package, signature and claims, and alters just what the case is
    // about. The shared material is const here, since all cases draw on it.
    std::function<void(const Material&, SignedPackage&)> change;
    // The two expectations are separate because the installer is the stricter of the two: several
    // rows are refused by it and accepted by minisign, and no row is the other way round.
    bool installerAccepts;
    bool minisignAccepts;
};

// A new row that the installer refuses also needs an entry in REFUSALS, or the test fails for want
// of an expected reason.
const SignatureCase SIGNATURE_CASES[] = {
    {"valid_prehashed", [](const Material&, SignedPackage&) {}, true, true},
    // minisign still accepts its legacy form; the installer will not hold a
    // whole package in memory to check it.
    {"legacy_unhashed",
     [](const Material& m, SignedPackage& s) { s.signature = m.legacySignature; }, false, true},
    {"another_key", [](const Material& m, SignedPackage& s) { s.signature = m.otherKeySignature; },
     false, false},
    {"package_byte_changed", [](const Material&, SignedPackage& s) { s.package[100000] ^= 1; },
     false, false},
    {"trusted_comment_changed",
     [](const Material&, SignedPackage& s) {
         // The text sought also occurs within "untrusted comment: ", so the first line gains an x
         // as well. That line is covered by no signature, so the refusal comes from the trusted
         // comment alone.
         s.signature = replacedAll(s.signature, "trusted comment: ", "trusted comment: x");
     },
     false, false},
    {"signature_line_changed",
     [](const Material&, SignedPackage& s) {
         s.signature = withCharacterChanged(s.signature, 1, 40);
     },
     false, false},
    {"key_id_changed",
     [](const Material&, SignedPackage& s) {
         // Column 6 starts at bit 36 and touches bytes 4 and 5, which lie in the key id (bytes 2
         // to 9). The installer therefore reports an unknown key and not a bad signature.
         s.signature = withCharacterChanged(s.signature, 1, 6);
     },
     false, false},
    {"global_signature_changed",
     [](const Material&, SignedPackage& s) {
         s.signature = withCharacterChanged(s.signature, 3, 30);
     },
     false, false},
    {"truncated_to_three_lines",
     [](const Material&, SignedPackage& s) {
         // Starting at size - 2 passes over the newline that ends the text, so the one found ends
         // the third line. With "a\nb\nc\nd\n" (8 characters) the search starts at 6, finds 5 and
         // keeps the 6 characters "a\nb\nc\n".
         s.signature = s.signature.substr(0, s.signature.rfind('\n', s.signature.size() - 2) + 1);
     },
     false, false},
    {"truncated_in_the_signature_line",
     [](const Material&, SignedPackage& s) { s.signature.resize(100); }, false, false},
    {"empty", [](const Material&, SignedPackage& s) { s.signature.clear(); }, false, false},
    {"garbage",
     [](const Material&, SignedPackage& s) {
         // What a download may bring when a server answers with an error page in place of the
         // signature.
         s.signature = "<html><body>404 Not Found</body></html>\n";
     },
     false, false},
    {"untrusted_comment_missing",
     [](const Material&, SignedPackage& s) {
         // The signature now stands on the line where the untrusted comment belongs. Nothing
         // signed is lost, but the lines are no longer where the format puts them.
         s.signature = s.signature.substr(s.signature.find('\n') + 1);
     },
     false, false},
    {"signature_of_another_file",
     [](const Material& m, SignedPackage& s) { s.signature = m.otherFileSignature; }, false, false},
    {"line_ends_crlf",
     [](const Material&, SignedPackage& s) {
         // The signed trusted comment has no carriage return, so a verifier must drop the one
         // before the newline before it checks the global signature.
         s.signature = replacedAll(s.signature, "\n", "\r\n");
     },
     true, true},
    {"lines_after_the_fourth",
     [](const Material&, SignedPackage& s) { s.signature += "more text\n"; }, true, true},
    // The trusted comment: minisign checks that it is signed, the installer
    // also what it says.
    {"signed_under_another_name",
     [](const Material& m, SignedPackage& s) { s.signature = m.renamedSignature; }, false, true},
    {"comment_without_a_file_name",
     [](const Material& m, SignedPackage& s) { s.signature = m.commentWithoutFile; }, false, true},
    {"comment_separated_by_spaces",
     [](const Material& m, SignedPackage& s) { s.signature = m.spaceSeparated; }, true, true},
    {"signed_before_the_oldest_time",
     [](const Material&, SignedPackage& s) { s.claims.oldestTimestamp = FAR_AHEAD; }, false, true},
    {"signed_after_the_oldest_time",
     [](const Material&, SignedPackage& s) { s.claims.oldestTimestamp = LONG_AGO; }, true, true},
    {"no_time_without_a_bound",
     [](const Material& m, SignedPackage& s) { s.signature = m.fileAlone; }, true, true},
    {"no_time_with_a_bound",
     [](const Material& m, SignedPackage& s) {
         // The same signature passes in the row before this one. Only the bound makes a missing
         // time a reason to refuse.
         s.signature = m.fileAlone;
         s.claims.oldestTimestamp = LONG_AGO;
     },
     false, true},
    // The installer reads no signature file beyond its limit.
    {"longer_than_the_limit",
     [](const Material&, SignedPackage& s) {
         // The filler alone is as long as the limit, so the whole is beyond it. As lines after the
         // fourth are accepted otherwise, the length is the only reason for the refusal.
         s.signature += std::string(MOST_SIGNATURE_BYTES, '#') + "\n";
     },
     false, true},
};

// What the refusal of each case that the installer refuses says.
const std::map<std::string, std::string> REFUSALS = {
    {"legacy_unhashed", "malformed, longer than 16384 bytes or of the legacy kind"},
    {"another_key", "made with the key "},
    {"package_byte_changed", "does not sign this file"},
    {"trusted_comment_changed", "its trusted comment is not the one signed"},
    {"signature_line_changed", "does not sign this file"},
    {"key_id_changed", "which this build does not trust"},
    {"global_signature_changed", "its trusted comment is not the one signed"},
    {"truncated_to_three_lines", "malformed"},
    {"truncated_in_the_signature_line", "malformed"},
    {"empty", "malformed"},
    {"garbage", "malformed"},
    {"untrusted_comment_missing", "malformed"},
    {"signature_of_another_file", "does not sign this file"},
    {"signed_under_another_name",
     "its trusted comment names the file \"driver-1.0.dmg\", not "
     "\"online.dmg\""},
    {"comment_without_a_file_name", "its trusted comment names no file (file:online.dmg)"},
    {"signed_before_the_oldest_time", "before the oldest signing time this build accepts"},
    {"no_time_with_a_bound", "its trusted comment has no timestamp"},
    {"longer_than_the_limit", "longer than 16384 bytes"},
};

// Holds the keys and signatures for the whole suite, since making them anew for each case would
// mean running minisign many times over.
class Signature : public ::testing::TestWithParam<SignatureCase> {
protected:
    static void SetUpTestSuite() { s_material = makeMaterial(); }
    // Destroys the material as soon as the last case is done, and its temporary directory with it,
    // rather than leaving that to the end of the program.
    static void TearDownTestSuite() { s_material.reset(); }
    static std::unique_ptr<Material> s_material;
};

std::unique_ptr<Material> Signature::s_material;

// Builds the good package, lets the case alter it, then asks both verifiers about the same bytes.
// Each verdict is compared with its own expectation and not with the other verdict, since they are
// meant to differ in places.
TEST_P(Signature, InstallerAndMinisignAgree) {
    const Material& m = *s_material;
    ASSERT_TRUE(m.key.made() && m.otherKey.made()) << "minisign could not make the keys";
    // An empty signature is what a failed signing leaves. Without this check, cases that expect a
    // refusal could pass although minisign had signed nothing.
    for (const std::string* made :
         {&m.signature, &m.legacySignature, &m.otherKeySignature, &m.otherFileSignature,
          &m.renamedSignature, &m.commentWithoutFile, &m.spaceSeparated, &m.fileAlone}) {
        ASSERT_FALSE(made->empty()) << "minisign could not sign";
    }
    SignedPackage changed{m.package, m.signature, {"online.dmg", 0}};
    GetParam().change(m, changed);
    // The file is stored as, say, another_key.dmg while the claims still say online.dmg. The name
    // the installer compares is thus the claimed one, not that of the file on disk.
    const std::string package = m.directory.file(std::string(GetParam().name) + ".dmg");
    const std::string signature = package + ".minisig";
    writeFile(package, changed.package);
    writeFile(signature, changed.signature);

    // minisign reads both files by their paths, whereas the installer's verifier below gets an
    // open descriptor and the signature as text.
    EXPECT_EQ(GetParam().minisignAccepts, minisignVerifies(m.key, package, signature));
    const int fd = ::open(package.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 0, SEEK_END);  // read from the start whatever the offset
    const SignatureJudgement judged =
        packageSignatureVerifies(fd, m.key.publicKeyLine(), changed.signature, changed.claims);
    const std::string& refusal = judged.refusal;
    EXPECT_EQ(GetParam().installerAccepts, judged.verified);
    // The verdict and the text must go together: a package that passes has no refusal, and one
    // that fails has some text.
    EXPECT_EQ(judged.verified, refusal.empty()) << refusal;
    ::close(fd);
    // A refusal says why, for the support log.
    const auto why = REFUSALS.find(GetParam().name);
    if (!GetParam().installerAccepts) {
        // This must be an ASSERT: it leaves the test before the line below would dereference the
        // end of the map.
        ASSERT_NE(REFUSALS.end(), why) << "no reason expected for " << GetParam().name;
        // The expected text need only occur somewhere in the refusal, since some refusals hold
        // parts that change with each run, such as the id of a freshly made key.
        EXPECT_NE(std::string::npos, refusal.find(why->second)) << refusal;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Signature, ::testing::ValuesIn(SIGNATURE_CASES),
                         [](const ::testing::TestParamInfo<SignatureCase>& info) {
                             // Gives each test a readable ending, as in
                             // Files/Signature.InstallerAndMinisignAgree/another_key, in place of
                             // a bare index.
                             return std::string(info.param.name);
                         });

// Signed before the newest package verified before: refused, and the
// refusal names that bound rather than the build's.
TEST(TrustedComment, NoOlderThanTheNewestVerifiedBefore) {
    const std::string comment = "timestamp:1797246261\tfile:online.dmg";
    // The newest time seen is one second after the comment's. The build's own bound of 1000 is
    // met, so only the newer package can be the reason.
    PackageClaims claims{"online.dmg", 1000, false, 1797246262};
    const SignatureJudgement older = trustedCommentClaims(comment, claims);
    EXPECT_FALSE(older);
    EXPECT_EQ(SignatureRefusal::OlderThanVerified, older.kind);
    EXPECT_EQ(
        "it was signed at 1797246261, before the newest package verified before (signed at "
        "1797246262): an older package",
        older.refusal);
    // The bound is inclusive: a package signed at exactly the newest time seen passes, so the same
    // package can be verified again.
    claims.newestSeen = 1797246261;
    EXPECT_TRUE(trustedCommentClaims(comment, claims));
}

// Each refusal of a signing time is told apart, as each has its own remedy:
// the build's bound needs a newer installer, an older package than one
// verified and a package dated ahead of the clocks need time or a right clock.
TEST(TrustedComment, TellsTheBoundThatASigningTimeFails) {
    const struct {
        const char* name;
        // All rows judge the time 1797246261, and 0 switches a bound off. The clock allows for one
        // day: 86400 seconds ahead of it still passes, 86401 does not. Where a time fails the
        // build's bound, that is the refusal given, even if a newest time seen is set too.
        std::int64_t oldest, newestSeen, latestClock;
        bool verified;
        SignatureRefusal kind;
    } cases[] = {
        {"before_the_builds_bound", 1797246262, 0, 0, false,
         SignatureRefusal::BeforeOldestAccepted},
        {"before_the_bound_above_the_newest_seen", 1797246262, 1797246000, 0, false,
         SignatureRefusal::BeforeOldestAccepted},
        {"before_the_newest_seen", 1000, 1797246262, 0, false, SignatureRefusal::OlderThanVerified},
        {"a_day_after_the_clocks", 0, 0, 1797246261 - 86400, true, SignatureRefusal::Other},
        {"a_second_more_than_a_day_after", 0, 0, 1797246261 - 86401, false,
         SignatureRefusal::SignedAhead},
        {"clocks_not_judged", 0, 0, 0, true, SignatureRefusal::Other},
    };
    for (const auto& c : cases) {
        PackageClaims claims{"online.dmg", c.oldest, false, c.newestSeen, c.latestClock};
        const SignatureJudgement judged =
            trustedCommentClaims("timestamp:1797246261\tfile:online.dmg", claims);
        EXPECT_EQ(c.verified, judged.verified) << c.name << ": " << judged.refusal;
        // A judgement that passes has a kind as well, Other, so the kind alone does not tell a
        // refusal from a success.
        EXPECT_EQ(c.kind, judged.kind) << c.name;
    }
}

TEST(TrustedComment, NamesThePackageAndATimeNoOlderThanTheBound) {
    // The name must match exactly, case included, and if several are given each must match. The
    // bound is inclusive: 1797246261 meets itself and fails 1797246262. With a bound set, a time
    // must be plain digits that fit in 64 bits, so a sign, a stray letter or twenty nines are
    // refused. Of two times the earlier counts: 5 fails the bound of 1000 although 1797246261
    // stands beside it.
    const struct {
        const char* comment;
        std::int64_t oldest;
        bool claims;
    } cases[] = {
        {"timestamp:1797246261\tfile:online.dmg\thashed", 0, true},
        {"timestamp:1797246261\tfile:online.dmg", 1797246261, true},
        {"timestamp:1797246261\tfile:online.dmg", 1797246262, false},
        {"file:online.dmg timestamp:1797246261", 1797246261, true},
        {"timestamp:1797246261\tfile:online.dmg.old", 0, false},
        {"timestamp:1797246261\tfile:Online.dmg", 0, false},
        {"timestamp:1797246261\tfile:", 0, false},
        {"timestamp:1797246261", 0, false},
        {"", 0, false},
        {"file:online.dmg\tfile:other.dmg", 0, false},
        {"file:online.dmg\tfile:online.dmg", 0, true},
        // A tab separates: the space belongs to the name.
        {"timestamp:1797246261\tfile:online.dmg hashed", 0, false},
        {"file:online.dmg", 1, false},
        {"timestamp:\tfile:online.dmg", 1, false},
        {"timestamp:-5\tfile:online.dmg", 1, false},
        {"timestamp:+1797246261\tfile:online.dmg", 1, false},
        {"timestamp:17972x\tfile:online.dmg", 1, false},
        {"timestamp:99999999999999999999\tfile:online.dmg", 1, false},
        {"timestamp:1797246261\ttimestamp:5\tfile:online.dmg", 1000, false},
        // Without a bound the time is not read.
        {"timestamp:garbage\tfile:online.dmg", 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.claims,
                  trustedCommentClaims(c.comment, PackageClaims{"online.dmg", c.oldest}).verified)
            << '"' << c.comment << "\" oldest " << c.oldest;
    }
}

TEST(TrustedComment, DeveloperChannelOnlyInADeveloperRun) {
    // A released run takes a comment with no channel, or one whose every channel is exactly
    // "release". A developer run takes any channel, but still needs the file name, as the last row
    // shows.
    const struct {
        const char* comment;
        bool releasedRun;
        bool developerRun;
    } cases[] = {
        {"timestamp:1797246261\tfile:online.dmg", true, true},
        {"timestamp:1797246261\tfile:online.dmg\tchannel:release", true, true},
        {"timestamp:1797246261\tfile:online.dmg\tchannel:devel", false, true},
        {"channel:devel\ttimestamp:1797246261\tfile:online.dmg", false, true},
        {"file:online.dmg channel:devel", false, true},
        // Any other channel is not the release's either.
        {"timestamp:1797246261\tfile:online.dmg\tchannel:", false, true},
        {"timestamp:1797246261\tfile:online.dmg\tchannel:Release", false, true},
        {"timestamp:1797246261\tfile:online.dmg\tchannel:release\tchannel:devel", false, true},
        // The channel never stands in for the file name.
        {"timestamp:1797246261\tchannel:devel", false, false},
    };
    for (const auto& c : cases) {
        // Both calls judge the same comment with the same name and no time bound. The third claim,
        // whether this is a developer run, is all that differs.
        EXPECT_EQ(c.releasedRun,
                  trustedCommentClaims(c.comment, PackageClaims{"online.dmg", 0, false}).verified)
            << '"' << c.comment << "\" in a released run";
        EXPECT_EQ(c.developerRun,
                  trustedCommentClaims(c.comment, PackageClaims{"online.dmg", 0, true}).verified)
            << '"' << c.comment << "\" in a developer run";
    }
}

TEST(TrustedComment, GivesTheLeastSigningTimeThatReadsAsANumber) {
    const struct {
        const char* comment;
        // The least of the times given, so 9 and 5 yield 5, and 0 where none reads as a number.
        std::int64_t signedAt;
    } cases[] = {
        {"timestamp:1797246261\tfile:online.dmg\thashed", 1797246261},
        {"file:online.dmg timestamp:5", 5},
        {"timestamp:9\ttimestamp:5\tfile:online.dmg", 5},
        {"timestamp:garbage\tfile:online.dmg", 0},
        {"file:online.dmg", 0},
    };
    for (const auto& c : cases) {
        // With no bound an unreadable or missing time is no reason to refuse, so every row passes,
        // yet the judgement still reports the time it found.
        const SignatureJudgement judged =
            trustedCommentClaims(c.comment, PackageClaims{"online.dmg", 0, false});
        EXPECT_TRUE(judged) << c.comment;
        EXPECT_EQ(c.signedAt, judged.signedAt) << c.comment;
    }
}

// While the vendor changes keys a build trusts two: a package signed with
// either opens, one signed with a third does not, and a list with anything
// but key lines in it trusts no key at all.
TEST(PublicKeys, ASignatureByAnyOfTheKeysVerifies) {
    TempDirectory directory("oi-minisign");
    const MinisignKey current(directory.path(), "current");
    const MinisignKey next(directory.path(), "next");
    const MinisignKey stranger(directory.path(), "stranger");
    ASSERT_TRUE(current.made() && next.made() && stranger.made());
    const std::string package = directory.file("online.dmg");
    writeFile(package, packageBytes(5000));
    // One descriptor serves all the rows, so each verification must read the package from its
    // start, wherever the one before left the offset.
    const int fd = ::open(package.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::string both = current.publicKeyLine() + " " + next.publicKeyLine();
    const struct {
        const MinisignKey* signer;
        // Key lines are separated by spaces, and extra ones at either end or in between do no
        // harm. A tab, a comma or one bad entry spoils the whole list, even for a signature by a
        // good key in it. An empty or blank list verifies nothing.
        std::string keys;
        bool verifies;
    } cases[] = {
        {&current, both, true},
        {&next, both, true},
        {&stranger, both, false},
        {&next, "  " + current.publicKeyLine() + "   " + next.publicKeyLine() + " ", true},
        {&next, next.publicKeyLine(), true},
        {&current, next.publicKeyLine(), false},
        {&current, both + " RWQnot-a-key", false},
        {&current, current.publicKeyLine() + "\t" + next.publicKeyLine(), false},
        {&current, current.publicKeyLine() + "," + next.publicKeyLine(), false},
        {&current, "", false},
        {&current, "   ", false},
    };
    for (const auto& c : cases) {
        const std::string signature = package + ".minisig";
        // Each row signs afresh to the same path, so the signature read below is by this row's
        // signer.
        ASSERT_TRUE(c.signer->sign(package, signature));
        EXPECT_EQ(c.verifies, packageSignatureVerifies(fd, c.keys, readFile(signature),
                                                       PackageClaims{"online.dmg", 0})
                                  .verified)
            << "keys \"" << c.keys << '"';
    }
    ::close(fd);
}

TEST(PublicKey, OnlyAMinisignEd25519KeyLine) {
    TempDirectory directory("oi-minisign");
    const MinisignKey key(directory.path(), "key");
    ASSERT_TRUE(key.made());
    const std::string line = key.publicKeyLine();
    MinisignPublicKey parsed;
    EXPECT_TRUE(parsePublicKey(line, &parsed));
    // A key line is 42 bytes in base64: 56 characters without padding. The first four bad lines
    // with text have the wrong length. The others have 56 characters, but two of them do not start
    // with the algorithm's bytes ("RW" in base64), and the one that ends in "==" decodes to only
    // 40 bytes.
    for (const std::string& bad :
         {std::string(), line.substr(0, 55), line + "A", line + "\n", " " + line,
          std::string(56, 'A'), "RU" + line.substr(2), line.substr(0, 54) + "=="}) {
        EXPECT_FALSE(parsePublicKey(bad, &parsed)) << bad;
    }
}

}  // namespace
