#pragma once

#include <string>

namespace ares {

class ConsoleFinder;
class DriveMap;
class OperatorDesk;
struct PortSearch;
struct LineSettings;

// The texts of a search for the console, and its offer to the operator.

// One line for one port: "COM3 (/dev/pts/4): the console, at 9600,E,7,1 (3 keep-alives in
// 2.1 s)", "COM1 (/dev/ttyS0): silent (listened at 9600,N,8,1, 9600,E,7,1, 9600,N,7,1)",
// "COM4: not listened to: the port is in use by another program (process 4711 minicom)".
std::string DescribePortSearch(const PortSearch& search);

// A line for every port, then what was found: "The console is on COM3 at 9600,E,7,1." or that
// no port carried it.
std::string DescribeSearch(const ConsoleFinder& finder);

// The question that offers the console found to the operator; newComPort is the number a
// port without one will be given.
std::string ConsoleOffer(const PortSearch& found, int newComPort = 0);

// Once a search is done: puts the console found to the operator with the yes/no question and,
// on Yes, has the session use its port and line settings; a device without a COM number is
// made the next free COM port first. When no port carried the console the operator is told
// what was heard on each.
void OfferFoundConsole(const ConsoleFinder& finder, const DriveMap& drives, OperatorDesk& desk);

}  // namespace ares
