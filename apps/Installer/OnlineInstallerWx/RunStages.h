#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// The run as one state machine: its stages, the transitions between them
// (one function each) and why it ended. The machine decides; what a stage
// does (a box, a request beside the main loop, the worker) is the
// application's, which enters each stage as the machine moves to it.
// Main thread only.

// The stages, in the order of a whole run.
enum class RunStage {
    TakingFolder,      // the download folder and the lock of the runs there
    LookingForDevice,  // the supported devices and the USB inventory, beside the main loop
    AskingToPlugIn,    // the prompt: OK looks again
    AskingForDriver,   // the update query, beside the main loop
    Downloading,       // the worker: the passes of the transfer
    Reconnecting,      // the worker waits to reconnect after a cut or an outage
    Checking,          // the worker judges what came: in a signed build its signature
    HandingOff,        // a whole package goes to the open command
    Stopping,          // a stop was asked for: the worker writes what came
    Ended,             // the process ends, with status 0
};

// How a run ended: the box it ends with, if any.
enum class RunEnding {
    None,              // not ended
    Opened,            // the package went to the open command: no box
    Stopped,           // the user or the system asked: no box
    Cancelled,         // the prompt's Cancel: no box
    NoPrivateFolder,   // nowhere to download safely
    AlreadyRunning,    // another run of the user holds the lock
    ServerProblem,     // the list or the answer did not come
    NoNewVersion,      // the answer names no package
    NoThread,          // a thread could not start
    PackageNotOpened,  // the worker's verdict, or the open command, says why
};

// The name of a stage, for the support log and the picture.
const char* stageName(RunStage stage);

// One edge of the machine: from a stage to the next, on an event.
struct RunTransition {
    RunStage from;
    RunStage to;
    const char* event;
};
// Every transition the machine makes, for the picture (docs/run-stages.dot).
const std::vector<RunTransition>& runTransitions();
// The machine as a Graphviz digraph, made from runTransitions().
std::string runStagesGraph();

class RunMachine {
public:
    // What the application does as the run enters a stage.
    class Stages {
    public:
        virtual ~Stages() = default;
        virtual void enter(RunStage stage) = 0;
    };

    explicit RunMachine(Stages& stages) : m_stages(stages) {}

    RunStage stage() const { return m_stage; }
    RunEnding ending() const { return m_ending; }

    // The run starts by taking its folder.
    void start();
    void folderTaken();
    // No private folder, or another run's lock: the run ends with that.
    void folderRefused(RunEnding why);
    // The presence check's result (MOUSE_CONNECTED, ...). Once the user has
    // been asked to plug the device in, a list that does not come counts as
    // no device found.
    void deviceChecked(int presence);
    void promptAnswered(bool lookAgain);
    void answerCame(bool answered, bool namesAPackage);
    // A thread of the run (beside the main loop, or the worker) did not start.
    void threadNotStarted();
    void reconnecting();
    void bytesCame();
    // The transfer has ended with an answer: the worker judges the package.
    void transferEnded();
    // The worker's verdict: whether the package may be handed on. Without a
    // transfer (no answer, or a worker that never ended) it comes straight.
    void packageJudged(bool mayBeHandedOn);
    void handedOff(bool opened);
    // The window's close, Escape, Ctrl+W or SIGTERM: at once before the
    // download, through Stopping during it; after it, nothing.
    void stopRequested();

private:
    // Whether the run is in one of the stages; else the event is out of turn.
    bool isIn(std::initializer_list<RunStage> stages, const char* event) const;
    void moveTo(RunStage next, RunEnding ending = RunEnding::None);

    Stages& m_stages;
    RunStage m_stage = RunStage::TakingFolder;
    RunEnding m_ending = RunEnding::None;
    bool m_askedToPlugIn = false;
};
