/*
 * Runs vexiloMain on the arguments; its result is the exit code.
 */
#include "shell/widgets/startup.h"

int main(int argc, char **argv)
{
    return vexiloMain(argc, argv);
}
