// Placeholder until the host layer is built.
#include "host/palmtop_host.h"
