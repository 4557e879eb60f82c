/*
 * Builds one modeless dialog and reuses it: showFile() reads a file whole, decodes it, replaces
 * the text and the title, then brings the window to the front. The Close button just hides the
 * dialog, so the last text stays in the edit and text() can still return it.
 */
#include "ui/help_view.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace vexo::ui {

HelpView::HelpView(QWidget* parent) : QDialog(parent), text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("HelpView"));
  setModal(false);
  text_->setObjectName(QStringLiteral("HelpText"));
  text_->setReadOnly(true);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  // Wide enough for the help files' lines (under 100 characters) beside the scroll bar.
  QFontMetrics fm(text_->font());
  resize(fm.horizontalAdvance(QLatin1Char('0')) * 100 + 60, fm.lineSpacing() * 36);
}

bool HelpView::showFile(const QString& path) {
  QFile file(path);
  // Leaves before the text or title is touched, so after a failed open the dialog still holds the
  // earlier file.
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString content = utf8(bytes);
  // The decoder works when its result is converted to QString, so the error flag is read after
  // that. A lone byte 0xB0 is not valid UTF-8: the whole file is then read again as Latin-1, where
  // that byte is a degree sign.
  if (utf8.hasError()) content = QString::fromLatin1(bytes);
  text_->setPlainText(content);
  setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - Vexo DDE Client"));
  show();
  raise();
  activateWindow();
  return true;
}

QString HelpView::text() const {
  return text_->toPlainText();
}

}  // namespace vexo::ui
