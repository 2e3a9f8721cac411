#ifndef CORVANE_DRIVER_H
#define CORVANE_DRIVER_H

// Parses the command line and runs one road; returns the exit status of a completed run or of
// a refused command line, and throws RunError on any other failure.
int RunCommand(int argc, char** argv);
// The whole program: RunCommand with its failures reported; returns the exit status.
int RunCorvane(int argc, char** argv);

#endif
