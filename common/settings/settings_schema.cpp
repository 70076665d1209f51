#include "common/settings/settings_schema.h"
