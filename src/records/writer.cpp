#include "records/writer.h"
