// String IDs of the SATA information page, shared by its string packages, its form and the code
// that rewrites the port texts.
#pragma once

#define STR_LANGUAGE_NAME 1
#define STR_EMPTY 2
#define STR_VOLUME 3
#define STR_SATA_INFO_TITLE 4
#define STR_SATA_INFO_HELP 5
#define STR_SATA_PORT0 6
#define STR_SATA_PORT0_NAME 7
#define STR_SATA_PORT0_VOLUME 8
#define STR_SATA_PORT1 9
#define STR_SATA_PORT1_NAME 10
#define STR_SATA_PORT1_VOLUME 11
