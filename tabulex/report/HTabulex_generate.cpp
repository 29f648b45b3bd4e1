// The generation driver: template to output sheets.
#include "tabulex/report/HTabulex.h"
