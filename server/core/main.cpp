// Program entry: see core/process.h.
#include "core/process.h"

int main(int argc, char** argv)
{
    return RunServerProcess(argc, argv);
}
