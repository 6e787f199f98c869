// Catalog ids and control ids of the image dialogs: Adjust Image (template 190) and the Save
// dialog's extension (template 180). The resource compiler reads this file too: #define
// lines only.
#pragma once

#define CAT_IMAGE_SAVE_TYPES       0x1401  /* 0x1400 + 1 */
#define CAT_IMAGE_SAVE_TIFF_ONLY   0x140D  /* 0x1400 + 13 */
#define CAT_QUALITY                0x1415  /* 0x1400 + 21 */
#define CAT_QUALITY_BEST           0x1416  /* 0x1400 + 22 */
#define CAT_QUALITY_LEAST          0x1417  /* 0x1400 + 23 */
#define CAT_ERROR_WRITING_OUTPUT   0x1536  /* 0x1500 + 54 */
#define CAT_DESPECKLE_DOTS         0x1F40  /* our own group 0x1F00 + 64 */
#define CAT_DESPECKLE_OFF          0x1F41
#define CAT_DESPECKLE_WARNING      0x1F42
#define CAT_SMOOTHEN_COLOUR        0x1F43
#define CAT_MANUAL                 0x1F44
#define CAT_APPLY                  0x1F45

#define IDD_ADJUST_IMAGE           190
#define IDD_SAVE_IMAGE_EXTRA       180

#define IDC_ADJ_APPLY              363
#define IDC_ADJ_SMOOTH             364
#define IDC_ADJ_BRIGHT_GROUP       1344
#define IDC_ADJ_AUTOMATIC          365
#define IDC_ADJ_MANUAL             366
#define IDC_ADJ_BRIGHT_SLIDER      5504
#define IDC_ADJ_BRIGHT_VALUE       1350
#define IDC_ADJ_LIGHTEN            1345
#define IDC_ADJ_DARKEN             1346
#define IDC_ADJ_DESPECKLE_GROUP    1347
#define IDC_ADJ_DESPECKLE_SLIDER   367
#define IDC_ADJ_DESPECKLE_MIN      1348
#define IDC_ADJ_DESPECKLE_MAX      1349
#define IDC_ADJ_WARNING            1351
#define IDC_ADJ_HELP               5491

#define IDC_SAVE_SOURCE            5569
#define IDC_SAVE_QUALITY           5504
#define IDC_SAVE_QUALITY_GROUP     1345
#define IDC_SAVE_LEAST             1346
#define IDC_SAVE_BEST              1347
