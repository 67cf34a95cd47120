#include "records/reader.h"
