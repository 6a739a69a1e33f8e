#include "TransferResumption.h"

#include <gtest/gtest.h>

namespace {

TEST(ContentRange, ReadsBytesFirstLastAndCompleteAlone) {
    const struct {
        const char* value;
        bool read;
        std::int64_t first, last, complete;
    } cases[] = {
        {"bytes 700000-1999999/2000000", true, 700000, 1999999, 2000000},
        {"BYTES 0-0/1", true, 0, 0, 1},
        {"bytes 5-9/10", true, 5, 9, 10},
        {"bytes 999999999999999999-999999999999999999/999999999999999999", false, 0, 0, 0},
        {"bytes 0-1/999999999999999999", true, 0, 1, 999999999999999999},
        {"bytes 0-1/99999999999999999999", false, 0, 0, 0},  // beyond a 64-bit count
        {"bytes */2000000", false, 0, 0, 0},
        {"bytes 0-99/*", false, 0, 0, 0},
        {"bytes 10-9/20", false, 0, 0, 0},
        {"bytes 0-20/20", false, 0, 0, 0},
        {"bytes  0-9/10", false, 0, 0, 0},
        {"bytes 0-9/10 ", false, 0, 0, 0},
        {"bytes +0-9/10", false, 0, 0, 0},
        {"bytes -0-9/10", false, 0, 0, 0},
        {"bytes 0--9/10", false, 0, 0, 0},
        {"bytes 0-9/1/0", false, 0, 0, 0},
        {"items 0-9/10", false, 0, 0, 0},
        {"bytes=0-9/10", false, 0, 0, 0},
        {"bytes 0-9", false, 0, 0, 0},
        {"bytes", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"\n", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::optional<ContentRange> range = parseContentRange(c.value);
        ASSERT_EQ(c.read, range.has_value()) << c.value;
        if (c.read) {
            EXPECT_EQ(c.first, range->first) << c.value;
            EXPECT_EQ(c.last, range->last) << c.value;
            EXPECT_EQ(c.complete, range->complete) << c.value;
        }
    }
}

AnswerHead firstAnswer(const char* acceptRanges, const char* tag, const char* modified) {
    AnswerHead head;
    head.status = 200;
    head.contentLength = 2000000;
    head.acceptRanges = acceptRanges;
    head.entityTag = tag;
    head.lastModified = modified;
    return head;
}

const char* const DATE = "Mon, 14 Dec 2026 10:00:00 GMT";

TEST(ResumptionValidator, IsAStrongTagElseTheDateAsReceived) {
    const struct {
        const char* name;
        AnswerHead head;
        const char* validator;
    } cases[] = {
        {"strong tag", firstAnswer("bytes", "\"a1-b2\"", DATE), "\"a1-b2\""},
        {"date without tag", firstAnswer("bytes", "", DATE), DATE},
        {"unit list", firstAnswer("none, Bytes", "\"x\"", ""), "\"x\""},
        {"empty tag", firstAnswer("bytes", "\"\"", ""), "\"\""},
        {"weak tag", firstAnswer("bytes", "W/\"a1\"", DATE), ""},
        {"unquoted tag", firstAnswer("bytes", "a1", DATE), ""},
        {"tag with a blank", firstAnswer("bytes", "\"a 1\"", DATE), ""},
        {"tag with a quote", firstAnswer("bytes", "\"a\"1\"", DATE), ""},
        {"date with a control", firstAnswer("bytes", "", "Mon,\r14 Dec"), ""},
        {"no validator", firstAnswer("bytes", "", ""), ""},
        {"ranges none", firstAnswer("none", "\"a1\"", DATE), ""},
        // HTTP/1.0 answers often leave Accept-Ranges out: the validator is enough.
        {"no ranges said", firstAnswer("", "\"a1\"", DATE), "\"a1\""},
        {"no ranges said, a date", firstAnswer("", "", DATE), DATE},
        {"other unit", firstAnswer("bytesx", "\"a1\"", DATE), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.validator, resumptionValidator(c.head)) << c.name;
    }
    AnswerHead redirectBody = firstAnswer("bytes", "\"a1\"", DATE);
    redirectBody.status = 302;
    EXPECT_EQ("", resumptionValidator(redirectBody)) << "only a 200 is resumed";
    AnswerHead unknownLength = firstAnswer("bytes", "\"a1\"", DATE);
    unknownLength.contentLength = -1;
    EXPECT_EQ("", resumptionValidator(unknownLength)) << "no length, nothing to ask the rest of";
    EXPECT_EQ("the first answer announced no length", unresumableBecause(unknownLength));
    EXPECT_EQ("the first answer named no validator (no strong ETag, no Last-Modified)",
              unresumableBecause(firstAnswer("bytes", "", "")));
    AnswerHead conflicting = firstAnswer("bytes", "\"a1\"", DATE);
    conflicting.conflictingValidators = true;
    EXPECT_EQ("", resumptionValidator(conflicting)) << "a header given twice names no file";
}

TEST(ResumptionHeaders, AskForTheRestIfStillTheSameFile) {
    EXPECT_EQ((std::vector<std::string>{"Range: bytes=700000-", "If-Range: \"a1\""}),
              resumptionHeaders(700000, "\"a1\""));
}

AnswerHead partialAnswer(const char* range, std::int64_t length,
                         const AnswerHead& first = firstAnswer("bytes", "\"a1\"", DATE)) {
    AnswerHead head = first;
    head.status = 206;
    head.contentRange = range;
    head.contentLength = length;
    return head;
}

const char* const REST = "bytes 700000-1999999/2000000";

TEST(ContinuesTransfer, OnlyTheRestOfTheSameFileByTheSameValidator) {
    const AnswerHead tagged = firstAnswer("bytes", "\"a1\"", DATE);
    const AnswerHead dated = firstAnswer("bytes", "", DATE);
    AnswerHead otherTag = partialAnswer(REST, 1300000);
    otherTag.entityTag = "\"b2\"";
    AnswerHead withoutTag = partialAnswer(REST, 1300000);
    withoutTag.entityTag.clear();
    AnswerHead withoutValidators = withoutTag;
    withoutValidators.lastModified.clear();
    AnswerHead otherDate = partialAnswer(REST, 1300000, dated);
    otherDate.lastModified = "Tue, 15 Dec 2026 10:00:00 GMT";
    AnswerHead taggedLater = partialAnswer(REST, 1300000, dated);
    taggedLater.entityTag = "\"a1\"";
    AnswerHead conflicting = partialAnswer(REST, 1300000);
    conflicting.conflictingValidators = true;
    AnswerHead whole = partialAnswer("", 2000000);
    whole.status = 200;
    const struct {
        const char* name;
        AnswerHead first;
        AnswerHead answer;
        bool continues;
    } cases[] = {
        {"the rest", tagged, partialAnswer(REST, 1300000), true},
        {"the rest without length", tagged, partialAnswer(REST, -1), true},
        {"the rest by date", dated, partialAnswer(REST, 1300000, dated), true},
        {"tag dropped, date kept", tagged, withoutTag, false},
        {"without validators", tagged, withoutValidators, false},
        {"another tag", tagged, otherTag, false},
        {"another date", dated, otherDate, false},
        {"a tag where the date was the validator", dated, taggedLater, false},
        {"a header given twice", tagged, conflicting, false},
        {"another start", tagged, partialAnswer("bytes 699999-1999999/2000000", 1300001), false},
        {"short of the end", tagged, partialAnswer("bytes 700000-1999998/2000000", 1299999), false},
        {"another size", tagged, partialAnswer("bytes 700000-2000000/2000001", 1300001), false},
        {"another length", tagged, partialAnswer(REST, 1299999), false},
        {"no range", tagged, partialAnswer("", 1300000), false},
        {"unknown size", tagged, partialAnswer("bytes 700000-1999999/*", 1300000), false},
        {"whole file", tagged, whole, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.continues, continuesTransfer(c.answer, c.first, 700000, 2000000)) << c.name;
    }
}

}  // namespace
