/*
 * Turns a ChildProcess into a single posix_spawnp call. The test's environment is merged with the
 * requested changes, the words of the command are copied into writable memory, the standard
 * streams become file actions that the child carries out before the program starts, and the
 * process group becomes a spawn attribute. The pointer arrays refer to local strings, which live
 * until the call has returned.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

pid_t startChild(const ChildProcess& child) {
    std::map<std::string, std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        const std::size_t equals = entry.find('=');
        environment[entry.substr(0, equals)] =
            equals == std::string::npos ? std::string() : entry.substr(equals + 1);
    }
    for (const auto& [name, value] : child.environment) {
        if (value.empty()) {
            environment.erase(name);
        } else {
            environment[name] = value;
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    // These pointers lead into entries, which must not grow from here on: a reallocation would
    // leave them dangling.
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words = child.command;
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const int writing = O_WRONLY | O_CREAT | (child.appendOutput ? O_APPEND : O_TRUNC);
    posix_spawn_file_actions_addopen(&files, 0, child.inputPath.c_str(), O_RDONLY, 0);
    if (!child.outputPath.empty()) {
        posix_spawn_file_actions_addopen(&files, 1, child.outputPath.c_str(), writing, 0644);
    }
    // With one file for both streams, descriptor 2 duplicates the 1 opened just before, so they
    // share one offset. Two separate opens would each write from a position of their own and
    // overwrite each other.
    if (!child.errorPath.empty() && child.errorPath == child.outputPath) {
        posix_spawn_file_actions_adddup2(&files, 1, 2);
    } else if (!child.errorPath.empty()) {
        posix_spawn_file_actions_addopen(&files, 2, child.errorPath.c_str(), writing, 0644);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (child.ownProcessGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return failed == 0 ? pid : -1;
}
