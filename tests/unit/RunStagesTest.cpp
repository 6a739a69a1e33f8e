// The run's state machine: each transition leads where the run must go, with
// the ending it must have, and nothing leads anywhere the picture does not
// show.
#include "DevicePresence.h"
#include "RunStages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records the stages entered, as the application would act on them.
class Recorded : public RunMachine::Stages {
public:
    void enter(RunStage stage) override { entered.push_back(stageName(stage)); }
    std::vector<std::string> entered;
};

struct RunCase {
    const char* name;
    std::function<void(RunMachine&)> events;
    std::vector<std::string> entered;  // after "taking the folder"
    RunEnding ending;
};

const RunCase RUN_CASES[] = {
    {"whole_run",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(true, true);
         run.reconnecting();
         run.bytesCame();
         run.transferEnded();
         run.packageJudged(true);
         run.handedOff(true);
     },
     {"looking for the device", "asking for the driver", "downloading", "reconnecting",
      "downloading", "checking the package", "handing the package on", "ended"},
     RunEnding::Opened},
    {"no_list_before_the_prompt",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_LIST_UNAVAILABLE);
     },
     {"looking for the device", "ended"},
     RunEnding::ServerProblem},
    // Once asked, a list that does not come counts as no device found.
    {"no_list_after_the_prompt",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_NOT_FOUND);
         run.promptAnswered(true);
         run.deviceChecked(MOUSE_LIST_UNAVAILABLE);
         run.promptAnswered(false);
     },
     {"looking for the device", "asking to plug it in", "looking for the device",
      "asking to plug it in", "ended"},
     RunEnding::Cancelled},
    {"answer_without_address",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(true, false);
     },
     {"looking for the device", "asking for the driver", "ended"},
     RunEnding::NoNewVersion},
    {"no_answer",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(false, false);
     },
     {"looking for the device", "asking for the driver", "ended"},
     RunEnding::ServerProblem},
    {"another_run",
     [](RunMachine& run) { run.folderRefused(RunEnding::AlreadyRunning); },
     {"ended"},
     RunEnding::AlreadyRunning},
    {"no_answer_while_reconnecting",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(true, true);
         run.reconnecting();
         run.packageJudged(false);
     },
     {"looking for the device", "asking for the driver", "downloading", "reconnecting", "ended"},
     RunEnding::PackageNotOpened},
    {"package_refused_by_its_check",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(true, true);
         run.transferEnded();
         run.handedOff(true);  // out of turn: nothing was judged whole
         run.packageJudged(false);
     },
     {"looking for the device", "asking for the driver", "downloading", "checking the package",
      "ended"},
     RunEnding::PackageNotOpened},
    // A whole verdict is handed on through the check, told of or not.
    {"whole_without_its_check_told",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(true, true);
         run.packageJudged(true);
         run.handedOff(true);
     },
     {"looking for the device", "asking for the driver", "downloading", "checking the package",
      "handing the package on", "ended"},
     RunEnding::Opened},
    {"open_command_failed",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(true, true);
         run.transferEnded();
         run.packageJudged(true);
         run.handedOff(false);
     },
     {"looking for the device", "asking for the driver", "downloading", "checking the package",
      "handing the package on", "ended"},
     RunEnding::PackageNotOpened},
    // A stop before the download ends at once; during it, the worker's end
    // (whatever its verdict) ends the run without a box.
    {"stop_while_looking",
     [](RunMachine& run) {
         run.folderTaken();
         run.stopRequested();
     },
     {"looking for the device", "ended"},
     RunEnding::Stopped},
    {"stop_while_downloading",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(true, true);
         run.stopRequested();
         run.stopRequested();  // a second close changes nothing
         run.packageJudged(true);
     },
     {"looking for the device", "asking for the driver", "downloading", "stopping", "ended"},
     RunEnding::Stopped},
    // A stop while the signature is fetched ends the run as one in a pass.
    {"stop_while_checking",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(true, true);
         run.transferEnded();
         run.stopRequested();
         run.transferEnded();  // changes nothing
         run.packageJudged(true);
     },
     {"looking for the device", "asking for the driver", "downloading", "checking the package",
      "stopping", "ended"},
     RunEnding::Stopped},
    {"worker_not_started",
     [](RunMachine& run) {
         run.folderTaken();
         run.deviceChecked(MOUSE_CONNECTED);
         run.answerCame(true, true);
         run.threadNotStarted();
     },
     {"looking for the device", "asking for the driver", "downloading", "ended"},
     RunEnding::NoThread},
    // Events that do not fit the stage move nothing.
    {"out_of_turn",
     [](RunMachine& run) {
         run.folderTaken();
         run.answerCame(true, true);  // no query was asked yet
         run.bytesCame();
         run.handedOff(true);
     },
     {"looking for the device"},
     RunEnding::None},
};

class Run : public ::testing::TestWithParam<RunCase> {};

TEST_P(Run, GoesWhereItsEventsLead) {
    Recorded stages;
    RunMachine run(stages);
    run.start();
    GetParam().events(run);
    std::vector<std::string> expected{"taking the folder"};
    expected.insert(expected.end(), GetParam().entered.begin(), GetParam().entered.end());
    EXPECT_EQ(expected, stages.entered);
    EXPECT_EQ(GetParam().ending, run.ending());
}

INSTANTIATE_TEST_SUITE_P(Events, Run, ::testing::ValuesIn(RUN_CASES),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.name);
                         });

// Every stage but the end has a way on, and every stage is reached.
TEST(RunStages, EveryStageIsReachedAndOnlyTheEndIsFinal) {
    for (int stage = 0; stage <= static_cast<int>(RunStage::Ended); ++stage) {
        bool from = false;
        bool to = stage == static_cast<int>(RunStage::TakingFolder);
        for (const RunTransition& edge : runTransitions()) {
            from |= static_cast<int>(edge.from) == stage;
            to |= static_cast<int>(edge.to) == stage;
        }
        EXPECT_TRUE(to) << stageName(static_cast<RunStage>(stage));
        EXPECT_EQ(stage != static_cast<int>(RunStage::Ended), from)
            << stageName(static_cast<RunStage>(stage));
    }
}

}  // namespace
