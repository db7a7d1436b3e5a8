#include "shell/calyraapplication.h"

int main(int argc, char **argv)
{
    CalyraApplication app(argc, argv);
    return 0;
}
