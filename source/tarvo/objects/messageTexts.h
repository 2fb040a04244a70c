// Where the message texts are: message i's text is the compound string
// resource EMAIL_RES_BASE + i. The e-mails from the base come first, then the
// logs, then the data items. The object names read a message's title from
// here, the reader its whole text.
#pragma once

#define EMAIL_RES_BASE 0x989
#define EMAIL_FIRST_LOG 47
#define EMAIL_FIRST_DATA 271
