#include "codecs/lzh.h"
