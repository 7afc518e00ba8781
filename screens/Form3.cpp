/*
 * Loading this screen connects to the database and reads the last number into numero. Each channel
 * click then advances numero, inserts a row that ends in the channel's tail and shows the number
 * on Form4. Clicks count on from numero in memory and do not query the last number again.
 */
#include "screens/Form3.h"

#include <string>

#include "connection/Module1.h"
#include "runtime/data.h"
#include "screens/Form4.h"
#include "screens/turns.h"

namespace screens {

Form3Screen::Form3Screen() : rt::Form({.caption = "", .picture = ":/pictures/form3.jpg"}) {}

// In the order of the screen's layout.
void Form3Screen::MakeControls() {
  AddImageArea({9120, 10320, 975, 1215}, [this] { Image2_Click(); });
  AddImageArea({13440, 6600, 3975, 3135}, [this] { recomenda_Click(); });
  AddImageArea({8160, 6600, 2895, 3135}, [this] { radio_Click(); });
  AddImageArea({2280, 6600, 3015, 2895}, [this] { internet_Click(); });
  AddImageArea({13680, 2760, 3135, 3015}, [this] { instagram_Click(); });
  AddImageArea({2400, 2640, 2895, 2895}, [this] { Image1_Click(); });
  AddImageArea({7920, 2760, 3375, 3135}, [this] { facebook_Click(); });
}

void Form3Screen::Form_Load() {
  connection::ConectarBase();
  const std::string sql(kLastNumberQuery);
  auto db = connection::conexion->db();
  auto rs = rt::Recordset::Create();
  rs->Open(sql, db);
  db.reset();
  // With no rows numero keeps its 0, so the first turn becomes 1.
  while (!rs->Eof()) {
    numero = rt::ToInteger16(rs->Fields()->Item("numero")->Value());
    rs->MoveNext();
  }
  rs->Close();
}

// numero advances first, so the row and the screen carry the same number: 41 gives 42, 99 gives 1.
// The text is set before Show because Form4 prints it on taking the focus.
void Form3Screen::IssueTurn(std::string_view channel_tail) {
  ApplyNextNumber(numero);
  RunTurnStatement(numero, channel_tail);
  Form4->Text1().SetText(DecimalText(numero));
  Form4->Show();
}

void Form3Screen::Image1_Click() { IssueTurn(kTailLocal); }
void Form3Screen::facebook_Click() { IssueTurn(kTailFacebook); }
void Form3Screen::instagram_Click() { IssueTurn(kTailInstagram); }
void Form3Screen::internet_Click() { IssueTurn(kTailInternet); }
void Form3Screen::radio_Click() { IssueTurn(kTailRadio); }
void Form3Screen::recomenda_Click() { IssueTurn(kTailRecomendacion); }

void Form3Screen::Image2_Click() { rt::End(); }

}  // namespace screens
