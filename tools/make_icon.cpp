// Draws the application icon: a flat thermometer lying diagonally, bulb at the lower
// left, the body split lengthwise into a grey-blue and a dark navy half, the bulb and
// the lower column light blue, the upper column white. Usage: make-icon OUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icon OUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char name[] = "make-icon";
    char* qtArgv[] = {name, nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    QImage image(512, 512, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Draw upright along the y axis, then turn it so the bulb ends at the lower left.
    p.translate(256, 256);
    p.rotate(45);

    const QColor greyBlue(0x7d, 0x93, 0xb2), navy(0x1f, 0x2a, 0x4d);
    const QColor lightBlue(0x5c, 0xc8, 0xff), white(0xff, 0xff, 0xff);

    QPainterPath body;
    body.addRoundedRect(QRectF(-46, -230, 92, 360), 46, 46);
    body.addEllipse(QPointF(0, 150), 82, 82);
    body.setFillRule(Qt::WindingFill);
    body = body.simplified();

    // Lengthwise split: the left half (upper-left once turned) grey-blue, the right navy.
    p.save();
    p.setClipRect(QRectF(-300, -300, 300, 600));
    p.fillPath(body, greyBlue);
    p.restore();
    p.save();
    p.setClipRect(QRectF(0, -300, 300, 600));
    p.fillPath(body, navy);
    p.restore();

    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawRoundedRect(QRectF(-20, -200, 40, 330), 20, 20);
    p.setBrush(lightBlue);
    p.drawRoundedRect(QRectF(-20, -40, 40, 170), 20, 20);
    p.drawEllipse(QPointF(0, 150), 56, 56);
    p.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
