#include "RunStages.h"

#include "DevicePresence.h"
#include "SupportLog.h"

#include <algorithm>

namespace {

using S = RunStage;

// In the order of RunStage.
const char* const STAGE_NAMES[] = {
    "taking the folder",
    "looking for the device",
    "asking to plug it in",
    "asking for the driver",
    "downloading",
    "reconnecting",
    "checking the package",
    "handing the package on",
    "stopping",
    "ended",
};

}  // namespace

const char* stageName(RunStage stage) { return STAGE_NAMES[static_cast<int>(stage)]; }

const std::vector<RunTransition>& runTransitions() {
    static const std::vector<RunTransition> transitions = {
        {S::TakingFolder, S::LookingForDevice, "folder and lock taken"},
        {S::TakingFolder, S::Ended, "no private folder, another run, stop"},
        {S::LookingForDevice, S::AskingForDriver, "a supported device"},
        {S::LookingForDevice, S::AskingToPlugIn, "none found"},
        {S::LookingForDevice, S::Ended, "no list before the prompt, no thread, stop"},
        {S::AskingToPlugIn, S::LookingForDevice, "OK"},
        {S::AskingToPlugIn, S::Ended, "Cancel, stop"},
        {S::AskingForDriver, S::Downloading, "an address"},
        {S::AskingForDriver, S::Ended, "no answer, no address, no thread, stop"},
        {S::Downloading, S::Reconnecting, "cut, outage"},
        {S::Reconnecting, S::Downloading, "bytes again"},
        {S::Downloading, S::Checking, "the transfer ended"},
        {S::Reconnecting, S::Checking, "the transfer ended"},
        {S::Downloading, S::Ended, "no answer, no worker"},
        {S::Reconnecting, S::Ended, "no answer"},
        {S::Checking, S::HandingOff, "whole (and verified)"},
        {S::Checking, S::Ended, "not whole, not saved, refused"},
        {S::Downloading, S::Stopping, "stop"},
        {S::Reconnecting, S::Stopping, "stop"},
        {S::Checking, S::Stopping, "stop"},
        {S::Stopping, S::Ended, "the worker ended, or its deadline"},
        {S::HandingOff, S::Ended, "opened, or not"},
    };
    return transitions;
}

std::string runStagesGraph() {
    std::string graph =
        "// The installer's run, made by runStagesGraph() (RunStages.cpp).\n"
        "digraph run {\n    rankdir=TB;\n    node [shape=box, style=rounded];\n";
    for (const RunTransition& edge : runTransitions()) {
        graph += std::string("    \"") + stageName(edge.from) + "\" -> \"" + stageName(edge.to) +
                 "\" [label=\"" + edge.event + "\"];\n";
    }
    return graph + "}\n";
}

void RunMachine::moveTo(RunStage next, RunEnding ending) {
    const auto& all = runTransitions();
    const bool known = std::any_of(all.begin(), all.end(), [&](const RunTransition& edge) {
        return edge.from == m_stage && edge.to == next;
    });
    if (!known) {
        logStep(std::string("no transition from ") + stageName(m_stage) + " to " + stageName(next) +
                ": the run stays " + stageName(m_stage));
        return;
    }
    logStep(std::string("the run: ") + stageName(m_stage) + " -> " + stageName(next));
    m_stage = next;
    m_ending = ending;
    m_stages.enter(next);
}

bool RunMachine::isIn(std::initializer_list<RunStage> stages, const char* event) const {
    if (std::find(stages.begin(), stages.end(), m_stage) != stages.end()) return true;
    logStep(std::string("the run is ") + stageName(m_stage) + ": " + event + " changes nothing");
    return false;
}

void RunMachine::start() { m_stages.enter(m_stage); }

void RunMachine::folderTaken() {
    if (isIn({S::TakingFolder}, "a folder taken")) moveTo(S::LookingForDevice);
}

void RunMachine::folderRefused(RunEnding why) {
    if (isIn({S::TakingFolder}, "a folder refused")) moveTo(S::Ended, why);
}

void RunMachine::deviceChecked(int presence) {
    if (!isIn({S::LookingForDevice}, "a device check")) return;
    if (presence == MOUSE_CONNECTED) return moveTo(S::AskingForDriver);
    if (presence == MOUSE_LIST_UNAVAILABLE && !m_askedToPlugIn)
        return moveTo(S::Ended, RunEnding::ServerProblem);
    m_askedToPlugIn = true;
    moveTo(S::AskingToPlugIn);
}

void RunMachine::promptAnswered(bool lookAgain) {
    if (!isIn({S::AskingToPlugIn}, "an answer to the prompt")) return;
    lookAgain ? moveTo(S::LookingForDevice) : moveTo(S::Ended, RunEnding::Cancelled);
}

void RunMachine::answerCame(bool answered, bool namesAPackage) {
    if (!isIn({S::AskingForDriver}, "an update answer")) return;
    if (!answered) return moveTo(S::Ended, RunEnding::ServerProblem);
    namesAPackage ? moveTo(S::Downloading) : moveTo(S::Ended, RunEnding::NoNewVersion);
}

void RunMachine::threadNotStarted() {
    if (isIn({S::LookingForDevice, S::AskingForDriver, S::Downloading}, "a thread not started"))
        moveTo(S::Ended, RunEnding::NoThread);
}

void RunMachine::reconnecting() {
    if (m_stage == S::Downloading) moveTo(S::Reconnecting);
}

void RunMachine::bytesCame() {
    if (m_stage == S::Reconnecting) moveTo(S::Downloading);
}

void RunMachine::transferEnded() {
    if (isIn({S::Downloading, S::Reconnecting, S::Stopping}, "the transfer's end") &&
        m_stage != S::Stopping)
        moveTo(S::Checking);
}

void RunMachine::packageJudged(bool mayBeHandedOn) {
    if (!isIn({S::Downloading, S::Reconnecting, S::Checking, S::Stopping}, "a verdict")) return;
    if (m_stage == S::Stopping) return moveTo(S::Ended, RunEnding::Stopped);
    if (!mayBeHandedOn) return moveTo(S::Ended, RunEnding::PackageNotOpened);
    // A whole package was judged, whether or not its check was told of first.
    if (m_stage != S::Checking) moveTo(S::Checking);
    moveTo(S::HandingOff);
}

void RunMachine::handedOff(bool opened) {
    if (isIn({S::HandingOff}, "a hand-off"))
        moveTo(S::Ended, opened ? RunEnding::Opened : RunEnding::PackageNotOpened);
}

void RunMachine::stopRequested() {
    switch (m_stage) {
        case S::Downloading:
        case S::Reconnecting:
        case S::Checking:
            return moveTo(S::Stopping);
        case S::TakingFolder:
        case S::LookingForDevice:
        case S::AskingToPlugIn:
        case S::AskingForDriver:
            return moveTo(S::Ended, RunEnding::Stopped);
        case S::HandingOff:
        case S::Stopping:
        case S::Ended:
            return;  // the package is being opened, or the end is on its way
    }
}
