// fennmere: the command-line face of FennmereSetup.
#include "cli.h"
#include "commandline.h"
#include "console.h"

int main(int argc, char** argv)
{
    using namespace fennmere::cli;
    // The console is prepared first, then every command group is registered on one CCommandLine.
    // Run parses argv, dispatches to the chosen command and returns its exit status.
    PrepareConsole();
    CCommandLine line;
    AddFileCommands(line);
    AddPortCommands(line);
    AddTransferCommands(line);
    AddLiveCommand(line);
    AddDiffCommand(line);
    AddLogbookCommand(line);
    AddFleetCommand(line);
    return line.Run(argc, argv);
}
