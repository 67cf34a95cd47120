#include "records/fixed.h"
