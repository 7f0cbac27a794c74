#include "codecs/lh5.h"
