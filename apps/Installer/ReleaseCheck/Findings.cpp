/*
 * Reports the outcome of steps, either as a line on standard output at once or gathered in
 * g_findings until printFindingsJson writes one object. Both say and warn go through report, which
 * chooses by g_json. The switch must therefore come before the first finding: one reported earlier
 * is already printed and is missing from the JSON.
 */
#include "Findings.h"

#include "Utf8Text.h"

#include <cstdio>
#include <vector>

namespace {

struct Finding {
    std::string step;
    std::string result;  // "pass", "FAIL" or "WARN"
    std::string text;
};

bool g_json = false;
std::vector<Finding> g_findings;

void report(const std::string& step, const char* result, const std::string& text) {
    if (g_json) {
        g_findings.push_back({step, result, withControlsShown(text)});
        return;
    }
    (void)std::printf("%-9s %s: %s\n", step.c_str(), result, withControlsShown(text).c_str());
    (void)std::fflush(stdout);
}

// A JSON string of a text whose controls are shown as "?" already.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // With controls replaced, JSON needs only these two escaped. Step names are kept as given,
        // so they must hold no controls themselves.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

void keepFindingsForJson() { g_json = true; }

bool findingsKeptForJson() { return g_json; }

void say(bool passed, const std::string& step, const std::string& text) {
    report(step, passed ? "pass" : "FAIL", text);
}

void warn(const std::string& step, const std::string& text) { report(step, "WARN", text); }

// The verdict is the caller's, not derived from the findings kept.
void printFindingsJson(bool passed) {
    std::string json =
        std::string("{\"passed\": ") + (passed ? "true" : "false") + ", \"findings\": [";
    for (std::size_t i = 0; i < g_findings.size(); ++i) {
        const Finding& finding = g_findings[i];
        json += (i == 0 ? "" : ", ");
        json += "{\"step\": " + jsonString(finding.step) +
                ", \"result\": " + jsonString(finding.result) +
                ", \"text\": " + jsonString(finding.text) + "}";
    }
    (void)std::printf("%s]}\n", json.c_str());
}
