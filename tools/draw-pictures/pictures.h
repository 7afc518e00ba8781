/*
 * Declares parameterless drawing functions, each handing its caller a QImage by value.
 */
#pragma once

#include <QImage>

QImage drawWelcome();
QImage drawGetATurn();
QImage drawChannelQuestion();
QImage drawThankYou();
QImage drawTicketLogo();
