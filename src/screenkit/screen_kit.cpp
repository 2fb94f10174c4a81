#include "screenkit/screen_kit.h"
