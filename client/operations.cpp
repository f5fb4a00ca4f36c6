// Module Umain of EBBSTONE, its operations: the handlers of the five operation buttons and the
// events of the connection ClientSocket1 that the operations open. The window's frame has them
// bound; none of the five operations is carried out yet, so a click and an event do nothing.
#include "client/umain.h"

// 'TFMain::BLprClick()' - LP&R: sends the file of EFile as a print job.
void TFMain::BLprClick(vcl::TObject*)
{
}

// 'TFMain::BshortlpqClick()' - &Short LPQ: the queue's jobs in short form.
void TFMain::BshortlpqClick(vcl::TObject*)
{
}

// 'TFMain::BlonglpqClick()' - &Long LPQ: the queue's jobs in long form.
void TFMain::BlonglpqClick(vcl::TObject*)
{
}

// 'TFMain::BRemoveClick()' - Delete &Job: asks for the job of CBJobID to be removed.
void TFMain::BRemoveClick(vcl::TObject*)
{
}

// 'TFMain::BStartQueueClick()' - Start &Queue: asks for the queue to be started.
void TFMain::BStartQueueClick(vcl::TObject*)
{
}

// 'TFMain::ClientSocket1Connect()' - the connect of an operation has ended.
void TFMain::ClientSocket1Connect(vcl::TObject*, winsock::TSocket*)
{
}

// 'TFMain::ClientSocket1Disconnect()' - the server closed the connection.
void TFMain::ClientSocket1Disconnect(vcl::TObject*, winsock::TSocket*)
{
}

// 'TFMain::ClientSocket1Read()' - the server's bytes are waiting.
void TFMain::ClientSocket1Read(vcl::TObject*, winsock::TSocket*)
{
}

// 'TFMain::ClientSocket1TimeOut()' - a host lookup outlasted the time-out.
void TFMain::ClientSocket1TimeOut(vcl::TObject*, winsock::TSocket*)
{
}

// 'TFMain::ClientSocket1Write()' - the connection can send.
void TFMain::ClientSocket1Write(vcl::TObject*, winsock::TSocket*)
{
}

// 'TFMain::ClientSocket1Info()' - a progress code of the connection.
void TFMain::ClientSocket1Info(vcl::TObject*, winsock::TSockInfo, winsock::TSocket*)
{
}
