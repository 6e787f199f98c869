// The run's wiring: the tables of the lower layers whose slots reach a layer above them get
// their real routines here, and nowhere else.
//   automatic zoning (engine/pageanalysis/autozone.h): the page orientation test, which
//   reads samples with the zone reader;
//   the zone drivers (engine/zonereader/zr_zones.h): the field reader of field modes 2-10;
//   the Learn dialog (engine/frame/learn_dialog.h): the decision stage's word accessors;
//   the decision stage's page run (engine/decision/dec_page.h): the re-recognition of
//   full-width Latin runs on Asian pages, which clones the engine.
#include "engine/frame/wiring.h"

#include "engine/fieldreader/fld_read.h"
#include "engine/frame/layout_orient.h"
#include "engine/frame/dec_rerecognize.h"
#include "engine/frame/learn_dialog.h"
#include "engine/decision/dec_page.h"
#include "engine/pagerun/page_run.h"
#include "engine/wordcorrect/learn.h"
#include "engine/pageanalysis/autozone.h"
#include "engine/zonereader/zr_zones.h"

void eng_wire_layers() {
  static bool wired = false;
  if (wired) return;
  wired = true;
  az_seams_install_orientation_test(lay_orientation_test);
  zr_zone_services_install_field_reader(fld_read_field_zone);
  learn_access_install(learn_decision_access());
  dec_install_rerecognize(dec_rerecognize);
}
