#include "shell/filehelpers.h"
