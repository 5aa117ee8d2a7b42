// Everything a boot-service driver sees of the UEFI environment.
#pragma once

#include "base.h"
#include "system_table.h"
#include "protocols/loaded_image.h"
#include "protocols/device_path.h"
