// SPDX-License-Identifier: GPL-3.0-or-later
// The image size dialog: width and height, with a few common sizes one click away.
#include "imagesizedialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

QSize askImageSize(QWidget *parent, const QString &title, const QSize &suggested)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *form = new QFormLayout(&dialog);
    auto *preset = new QComboBox(&dialog);
    const QList<QSize> sizes {suggested, QSize(800, 500), QSize(1280, 720), QSize(1920, 1080),
                              QSize(3840, 2160)};
    for (const QSize &size : sizes)
        preset->addItem(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()), size);
    const auto spin = [&dialog](int value) {
        auto *box = new QSpinBox(&dialog);
        box->setRange(100, 10000);
        box->setSuffix(QStringLiteral(" px"));
        box->setValue(value);
        return box;
    };
    QSpinBox *width = spin(suggested.width());
    QSpinBox *height = spin(suggested.height());
    form->addRow(QObject::tr("&Format :"), preset);
    form->addRow(QObject::tr("&Largeur :"), width);
    form->addRow(QObject::tr("&Hauteur :"), height);
    QObject::connect(preset, qOverload<int>(&QComboBox::activated), &dialog, [=](int index) {
        const QSize size = preset->itemData(index).toSize();
        width->setValue(size.width());
        height->setValue(size.height());
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return QSize();
    return QSize(width->value(), height->value());
}
