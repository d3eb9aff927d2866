#include "TApplication.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  // Only the name: a separate display name would be appended to every
  // window title, and the title bar shows the caption alone.
  TApplication::setApplicationName(QStringLiteral("Morvanta"));
  TForm1 Form1;
  Form1.show();
  return TApplication::exec();
}
