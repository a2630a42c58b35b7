/*
 * Builds the controls for one layer's settings and passes their changes on as signals, without
 * knowing the document or the layer. Values travel the other way through the accessors, by which
 * the owner sets the controls to match the selected layer.
 */
#include "document/TLayerProperties.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TLayerProperties::TLayerProperties(QWidget* parent) : QWidget(parent)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Opacity"), this));
    m_opacity = new QSlider(Qt::Horizontal, this);
    m_opacity->setObjectName(QStringLiteral("LayerOpacity"));
    // The range comes before the value: a slider's default maximum is 99, which would cut 255
    // down.
    m_opacity->setRange(0, 255);
    m_opacity->setValue(255);
    // valueChanged also fires when code moves the slider, so loading a layer's opacity into it
    // emits OpacityChanged too. The boxes below use clicked, which setChecked doesn't fire.
    connect(m_opacity, &QSlider::valueChanged, this, &TLayerProperties::OpacityChanged);
    row->addWidget(m_opacity, 1);
    l->addLayout(row);
    auto* checks = new QHBoxLayout;
    m_interpolate = new QCheckBox(QStringLiteral("Interpolation"), this);
    m_interpolate->setChecked(true);
    connect(m_interpolate, &QCheckBox::clicked, this, &TLayerProperties::InterpolateClicked);
    m_keepProportions = new QCheckBox(QStringLiteral("Keep Proportions"), this);
    m_keepProportions->setChecked(true);
    // The signal takes no argument, so the new state has to be read from the box.
    connect(m_keepProportions, &QCheckBox::clicked, this, &TLayerProperties::KeepProportionsClicked);
    m_cropped = new QCheckBox(QStringLiteral("Cropped"), this);
    // Left out of the layouts and hidden explicitly, so it stays hidden when the panel is shown.
    m_cropped->setVisible(false);
    checks->addWidget(m_interpolate);
    checks->addWidget(m_keepProportions);
    l->addLayout(checks);
    auto* buttons = new QHBoxLayout;
    const struct {
        const char* text;
        void (TLayerProperties::*clicked)();
    } entries[] = {{"Delete", &TLayerProperties::DeleteClicked},
                   {"Duplicate", &TLayerProperties::DuplicateClicked},
                   {"Mask", &TLayerProperties::MaskClicked},
                   {"Halo Effect", &TLayerProperties::HaloClicked}};
    for (const auto& e : entries) {
        auto* b = new QPushButton(QString::fromUtf8(e.text), this);
        // The caption is part of the object name, as in "LayerButton Halo Effect"; changing a
        // caption changes the name as well.
        b->setObjectName(QStringLiteral("LayerButton ") + e.text);
        connect(b, &QPushButton::clicked, this, e.clicked);
        buttons->addWidget(b);
    }
    l->addLayout(buttons);
}

} // namespace tessaria
