// The bytes of text that the programs look at or write, each named once here: line ends, the
// tab, the blank, the form feed and the end-of-file mark.
#pragma once

constexpr char kLf = '\n';          // ends a line: a command or subcommand line, a control-file or
                                    // hosts.lpd line; turned into CR LF by the text conversion
constexpr char kCr = '\r';          // goes before LF in CR LF line ends
constexpr char kTab = '\t';         // turned into blanks by the text conversion
constexpr char kBlank = ' ';        // separates the words of a request line and a subcommand line
constexpr char kFormFeed = '\x0C';  // ends a page: after a job's data, after a banner page
constexpr char kEndOfFile = '\x1A'; // ends a text file where a line would begin (hosts.lpd, a
                                    // control file)

constexpr char kCrLf[] = "\r\n";    // the line end of the lines the programs write (logs, answers,
                                    // the banner page)
constexpr int kCrLfLength = 2;      // its two bytes
