// A stand-in for a launcher (or any program a test starts): a shell script that writes down
// how it was started, so that the test can read its words, show state and data afterwards.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// 'RecordingProgram' - writes the script at scriptPath (made executable). Each start writes,
// into the record folder: "program" (its own path as started, $0), "show" (WIN16_SHOW),
// "data" (a copy of the file its first word names, a C:\ path read through WIN16_DRIVE_C) and,
// last, "words" (its words, one a line), so that "words" marks a finished start. Every start
// also leaves a copy of its file under the file's own name in "copies".
class RecordingProgram {
public:
    RecordingProgram(std::string scriptPath, std::string recordDir);

    const std::string& script() const { return script_; }
    // 'Started()' - whether a start has been recorded; 'WaitStarted()' waits for one.
    bool Started() const;
    bool WaitStarted(std::chrono::milliseconds within = std::chrono::milliseconds(5000)) const;
    // The records of the latest start.
    std::string Program() const;
    std::string Words() const;
    std::string Show() const;
    std::string Data() const;
    // 'Copies()' - the contents of the files of every start so far, sorted.
    std::vector<std::string> Copies() const;
    // 'Forget()' - removes the records, for the next start.
    void Forget() const;

private:
    std::string script_;
    std::string record_;
};

}  // namespace testsupport
