#include "gamefiles/archive_index.h"
