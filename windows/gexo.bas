Attribute VB_Name = "Gexo"
' gexo: latitude and longitude to the plane rectangular coordinates of Japan.
'
' X is the NORTHING (metres north of the zone's origin), Y is the EASTING
' (metres east of the zone's central meridian).
'
' Import this module into the VBA project (File > Import File...). GEXO.dll
' must match the bitness of Office, not of Windows: take win32\GEXO.dll for
' 32-bit Office and win64\GEXO.dll for 64-bit Office (File > Account > About
' shows which one you have). Put it in the folder of the workbook's host
' program, in a folder on PATH, or write its full path in the Lib clauses
' below, e.g. Lib "C:\gexo\win64\GEXO.dll".
'
' datum: 0 Bessel 1841 (Tokyo datum), 1 GRS80 (JGD2000/JGD2011), 2 WGS84
' zone:  1 to 19
' lat, lon: decimal degrees, north and east positive
' item:  "X" or "Y" (only the first letter counts)
'
' A call with a datum, zone or item out of range shows a message box and
' returns +infinity; GexoXY and GexoCell below turn that into an error.
'
' Worksheet functions (they need GEXOX.dll beside GEXO.dll, same bitness, and
' never open a message box):
'   =GexoX(lat, lon, zone, [datum])             X (northing), metres
'   =GexoY(lat, lon, zone, [datum])             Y (easting), metres
'   =GexoLat(x, y, zone, [datum])               latitude, decimal degrees
'   =GexoLon(x, y, zone, [datum])               longitude, decimal degrees
'   =GexoConvergence(lat, lon, zone, [datum])   meridian convergence, degrees
'   =GexoScale(lat, lon, zone, [datum])         point scale factor
'   =GexoDeg(text)                              degrees from 36:06:13.58925,
'                                               36d06m13.58925s and the like
' datum defaults to 1 (GRS80: JGD2000, JGD2011); it may also be given by name
' ("Bessel", "Tokyo", "GRS80", "JGD2011", "WGS84"), the zone as text ("IX",
' the Roman numeral characters, the Japanese forms with kanji): GEXOX.dll
' reads these texts (gexo_zone, gexo_datum) as the gexo command does. A bad
' zone, datum or input gives #VALUE!; an error value in an argument is passed
' on.
Option Explicit

#If VBA7 Then
    #If Win64 Then
        ' 64-bit Office: the x64 calling convention; the DLL in win64\.
        Public Declare PtrSafe Function gexo Lib "GEXO.dll" (ByRef datum As Long, ByRef zone As Long, _
            ByRef lat As Double, ByRef lon As Double, ByVal item As String) As Double
    #Else
        ' 32-bit Office 2010 and later: stdcall; the DLL in win32\.
        Public Declare PtrSafe Function gexo Lib "GEXO.dll" (ByRef datum As Long, ByRef zone As Long, _
            ByRef lat As Double, ByRef lon As Double, ByVal item As String) As Double
    #End If
#Else
    ' Office 2007 and earlier (always 32-bit).
    Public Declare Function gexo Lib "GEXO.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef lat As Double, ByRef lon As Double, ByVal item As String) As Double
#End If
' ByRef Long and ByRef Double pass the addresses of 32-bit integers and
' doubles; ByVal String passes the address of an ANSI copy of the text,
' which is what the item argument reads.

' GEXOX.dll, the companion: the same projection both ways, the convergence and
' the scale factor, and angles from text. It never shows a message box: a bad
' datum (not 0 to 2) or zone (not 1 to 19), a latitude beyond 90 degrees, an
' input that is not finite or a text that is no angle, zone or datum gives NaN
' (GexoIsFinite is False). gexo_deg, gexo_zone and gexo_datum take the address
' of the UTF-16 text: StrPtr(s).
#If VBA7 Then
    Public Declare PtrSafe Function gexo_x Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef lat As Double, ByRef lon As Double) As Double
    Public Declare PtrSafe Function gexo_y Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef lat As Double, ByRef lon As Double) As Double
    Public Declare PtrSafe Function gexo_lat Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef x As Double, ByRef y As Double) As Double
    Public Declare PtrSafe Function gexo_lon Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef x As Double, ByRef y As Double) As Double
    Public Declare PtrSafe Function gexo_convergence Lib "GEXOX.dll" (ByRef datum As Long, _
        ByRef zone As Long, ByRef lat As Double, ByRef lon As Double) As Double
    Public Declare PtrSafe Function gexo_scale Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef lat As Double, ByRef lon As Double) As Double
    Public Declare PtrSafe Function gexo_deg Lib "GEXOX.dll" (ByVal text As LongPtr) As Double
    Public Declare PtrSafe Function gexo_zone Lib "GEXOX.dll" (ByVal text As LongPtr) As Double
    Public Declare PtrSafe Function gexo_datum Lib "GEXOX.dll" (ByVal text As LongPtr) As Double
#Else
    Public Declare Function gexo_x Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef lat As Double, ByRef lon As Double) As Double
    Public Declare Function gexo_y Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef lat As Double, ByRef lon As Double) As Double
    Public Declare Function gexo_lat Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef x As Double, ByRef y As Double) As Double
    Public Declare Function gexo_lon Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef x As Double, ByRef y As Double) As Double
    Public Declare Function gexo_convergence Lib "GEXOX.dll" (ByRef datum As Long, _
        ByRef zone As Long, ByRef lat As Double, ByRef lon As Double) As Double
    Public Declare Function gexo_scale Lib "GEXOX.dll" (ByRef datum As Long, ByRef zone As Long, _
        ByRef lat As Double, ByRef lon As Double) As Double
    Public Declare Function gexo_deg Lib "GEXOX.dll" (ByVal text As Long) As Double
    Public Declare Function gexo_zone Lib "GEXOX.dll" (ByVal text As Long) As Double
    Public Declare Function gexo_datum Lib "GEXOX.dll" (ByVal text As Long) As Double
#End If

' The error GexoXY raises for a rejected call.
Public Const GEXO_ERR_REJECTED As Long = vbObjectError + 513

Private Type DoubleValue
    v As Double
End Type

Private Type DoubleWords
    lo As Long
    hi As Long
End Type

' The cell error #VALUE! (xlErrValue), the worksheet functions' error.
Private Const GEXO_XL_VALUE As Long = 2015

' What a worksheet function computes (Compute's first argument).
Private Const GEXO_FN_X As Long = 1
Private Const GEXO_FN_Y As Long = 2
Private Const GEXO_FN_LAT As Long = 3
Private Const GEXO_FN_LON As Long = 4
Private Const GEXO_FN_CONVERGENCE As Long = 5
Private Const GEXO_FN_SCALE As Long = 6

' Which text reader of GEXOX.dll TextArgument calls.
Private Const GEXO_READ_ZONE As Long = 1
Private Const GEXO_READ_DATUM As Long = 2

' True for +infinity, the DLL's only sign of a rejected call. Looks at the
' bits, so that no floating-point operation on an infinity is needed.
Public Function GexoIsRejected(ByVal value As Double) As Boolean
    Dim d As DoubleValue, w As DoubleWords
    d.v = value
    LSet w = d
    GexoIsRejected = (w.hi = &H7FF00000) And (w.lo = 0)
End Function

' True for a finite value, False for NaN and the infinities (NaN is GEXOX.dll's
' sign of failure). Looks at the bits only: no floating-point operation on a
' NaN, which the host could report as an error.
Public Function GexoIsFinite(ByVal value As Double) As Boolean
    Dim d As DoubleValue, w As DoubleWords
    d.v = value
    LSet w = d
    GexoIsFinite = (w.hi And &H7FF00000) <> &H7FF00000
End Function

' Both coordinates of one position: element 0 is X (northing), element 1 is
' Y (easting), in metres. Raises GEXO_ERR_REJECTED when the DLL rejected the
' datum or the zone (it has shown its notice by then).
Public Function GexoXY(ByVal datum As Long, ByVal zone As Long, _
                       ByVal lat As Double, ByVal lon As Double) As Double()
    Dim r(0 To 1) As Double
    r(0) = gexo(datum, zone, lat, lon, "X")
    If GexoIsRejected(r(0)) Then
        Err.Raise GEXO_ERR_REJECTED, "GexoXY", _
            "gexo rejected the call: datum " & datum & ", zone " & zone
    End If
    ' The same datum and zone with a valid item cannot be rejected now; Y may
    ' be a true +infinity (on the equator 90 degrees east of the meridian).
    r(1) = gexo(datum, zone, lat, lon, "Y")
    GexoXY = r
End Function

' One coordinate for a worksheet cell: =GexoCell(1, 9, 36.1037747916667, 140.087855041667, "X").
' A rejected call gives #NUM!.
Public Function GexoCell(ByVal datum As Long, ByVal zone As Long, ByVal lat As Double, _
                         ByVal lon As Double, ByVal item As String) As Variant
    Dim v As Double
    v = gexo(datum, zone, lat, lon, item)
    If GexoIsRejected(v) Then
        GexoCell = CVErr(2036) ' xlErrNum
    Else
        GexoCell = v
    End If
End Function

' The worked example: a point in Tsukuba (36 06 13.58925 N, 140 05 16.27815 E),
' GRS80, zone IX. Prints X = 11543.6883 m, Y = 22916.2436 m in the Immediate window.
Public Sub GexoExample()
    Dim xy() As Double
    On Error GoTo Failed
    xy = GexoXY(1, 9, 36 + 6 / 60 + 13.58925 / 3600, 140 + 5 / 60 + 16.27815 / 3600)
    Debug.Print "X = " & Format(xy(0), "0.0000") & " m, Y = " & Format(xy(1), "0.0000") & " m"
    Exit Sub
Failed:
    Debug.Print "Error " & (Err.Number - vbObjectError) & ": " & Err.Description
End Sub

' ---------------------------------------------------------------------------
' Worksheet functions (GEXOX.dll). No message box ever: #VALUE! instead.

' X (northing) in metres: =GexoX(36.1037747916667, 140.087855041667, 9)
Public Function GexoX(ByVal lat As Variant, ByVal lon As Variant, ByVal zone As Variant, _
                      Optional ByVal datum As Variant) As Variant
    If IsMissing(datum) Then datum = 1
    GexoX = Compute(GEXO_FN_X, lat, lon, zone, datum)
End Function

' Y (easting) in metres.
Public Function GexoY(ByVal lat As Variant, ByVal lon As Variant, ByVal zone As Variant, _
                      Optional ByVal datum As Variant) As Variant
    If IsMissing(datum) Then datum = 1
    GexoY = Compute(GEXO_FN_Y, lat, lon, zone, datum)
End Function

' Latitude in decimal degrees of X (northing) and Y (easting) in metres.
Public Function GexoLat(ByVal x As Variant, ByVal y As Variant, ByVal zone As Variant, _
                        Optional ByVal datum As Variant) As Variant
    If IsMissing(datum) Then datum = 1
    GexoLat = Compute(GEXO_FN_LAT, x, y, zone, datum)
End Function

' Longitude in decimal degrees of X (northing) and Y (easting) in metres.
Public Function GexoLon(ByVal x As Variant, ByVal y As Variant, ByVal zone As Variant, _
                        Optional ByVal datum As Variant) As Variant
    If IsMissing(datum) Then datum = 1
    GexoLon = Compute(GEXO_FN_LON, x, y, zone, datum)
End Function

' Meridian convergence in degrees: the bearing of grid north from true north,
' clockwise, positive east of the zone's central meridian. (Survey
' calculators that print the angle from grid north to true north show its
' negative.)
Public Function GexoConvergence(ByVal lat As Variant, ByVal lon As Variant, ByVal zone As Variant, _
                                Optional ByVal datum As Variant) As Variant
    If IsMissing(datum) Then datum = 1
    GexoConvergence = Compute(GEXO_FN_CONVERGENCE, lat, lon, zone, datum)
End Function

' Point scale factor (0.9999 on the zone's central meridian).
Public Function GexoScale(ByVal lat As Variant, ByVal lon As Variant, ByVal zone As Variant, _
                          Optional ByVal datum As Variant) As Variant
    If IsMissing(datum) Then datum = 1
    GexoScale = Compute(GEXO_FN_SCALE, lat, lon, zone, datum)
End Function

' Decimal degrees of an angle written as text: decimal degrees, or degrees,
' minutes and seconds with the signs for them (degree, prime, double prime,
' or ' and "), colons, the letters d m s, or the kanji for degrees, minutes
' and seconds; a sign, a hemisphere letter (N S E W) or the Japanese
' prefixes for north/south latitude and east/west longitude. Fullwidth
' digits are read as digits. A number is returned as it is.
Public Function GexoDeg(ByVal text As Variant) As Variant
    Dim s As String, r As Double, bad As Variant
    text = CellValue(text, bad)
    Select Case VarType(text)
    Case vbInteger, vbLong, vbSingle, vbDouble, vbCurrency, vbDecimal, vbByte, 20 ' 20: LongLong
        GexoDeg = CDbl(text)
        Exit Function
    Case vbString
        s = text
    Case Else
        GexoDeg = bad
        Exit Function
    End Select
    If Len(s) = 0 Then
        GexoDeg = bad
        Exit Function
    End If
    r = gexo_deg(StrPtr(s))
    If GexoIsFinite(r) Then
        GexoDeg = r
    Else
        GexoDeg = bad
    End If
End Function

' One worksheet function: the arguments checked and converted, the DLL
' called, a result that is not finite turned into #VALUE!.
Private Function Compute(ByVal what As Long, ByVal a As Variant, ByVal b As Variant, _
                         ByVal zone As Variant, ByVal datum As Variant) As Variant
    Dim d As Long, z As Long, u As Double, v As Double, r As Double, bad As Variant
    If Not DatumArgument(datum, d, bad) Then
        Compute = bad
        Exit Function
    End If
    If Not ZoneArgument(zone, z, bad) Then
        Compute = bad
        Exit Function
    End If
    If Not NumberArgument(a, u, bad) Then
        Compute = bad
        Exit Function
    End If
    If Not NumberArgument(b, v, bad) Then
        Compute = bad
        Exit Function
    End If
    Select Case what
    Case GEXO_FN_X
        r = gexo_x(d, z, u, v)
    Case GEXO_FN_Y
        r = gexo_y(d, z, u, v)
    Case GEXO_FN_LAT
        r = gexo_lat(d, z, u, v)
    Case GEXO_FN_LON
        r = gexo_lon(d, z, u, v)
    Case GEXO_FN_CONVERGENCE
        r = gexo_convergence(d, z, u, v)
    Case Else
        r = gexo_scale(d, z, u, v)
    End Select
    If GexoIsFinite(r) Then
        Compute = r
    Else
        Compute = CVErr(GEXO_XL_VALUE)
    End If
End Function

' A cell's value, or the value itself. bad is set to what a worksheet
' function returns when the value is not usable: the value itself when it is
' an error value (passed on), else #VALUE!.
Private Function CellValue(ByVal v As Variant, ByRef bad As Variant) As Variant
    If IsObject(v) Then v = v.Value
    If IsError(v) Then bad = v Else bad = CVErr(GEXO_XL_VALUE)
    CellValue = v
End Function

' A finite number (not text, not an empty cell, not a Boolean).
Private Function NumberArgument(ByVal v As Variant, ByRef result As Double, _
                                ByRef bad As Variant) As Boolean
    v = CellValue(v, bad)
    Select Case VarType(v)
    Case vbInteger, vbLong, vbSingle, vbDouble, vbCurrency, vbDecimal, vbByte, 20 ' 20: LongLong
        result = CDbl(v)
        NumberArgument = GexoIsFinite(result)
    End Select
End Function

' A whole number that fits a Long.
Private Function WholeArgument(ByVal v As Variant, ByRef result As Long, _
                               ByRef bad As Variant) As Boolean
    Dim n As Double
    If Not NumberArgument(v, n, bad) Then Exit Function
    If n <> Fix(n) Or n < -2147483648# Or n > 2147483647# Then Exit Function
    result = CLng(n)
    WholeArgument = True
End Function

' A whole number read from a text by one of GEXOX.dll's readers (gexo_zone,
' gexo_datum): False when the DLL finds none.
Private Function TextArgument(ByVal reader As Long, ByVal v As Variant, ByRef result As Long) As Boolean
    Dim s As String, r As Double
    s = v
    If reader = GEXO_READ_ZONE Then r = gexo_zone(StrPtr(s)) Else r = gexo_datum(StrPtr(s))
    If Not GexoIsFinite(r) Then Exit Function
    result = CLng(r)
    TextArgument = True
End Function

' The zone: its number, or a text ("IX", "9", the Japanese forms) that GEXOX.dll reads.
' A number that is no zone is left to the DLL, which rejects it.
Private Function ZoneArgument(ByVal v As Variant, ByRef zone As Long, ByRef bad As Variant) As Boolean
    v = CellValue(v, bad)
    If VarType(v) = vbString Then
        ZoneArgument = TextArgument(GEXO_READ_ZONE, v, zone)
    Else
        ZoneArgument = WholeArgument(v, zone, bad)
    End If
End Function

' The datum: its code, or a name ("Tokyo", "JGD2011") that GEXOX.dll reads. A
' code that is no datum is left to the DLL, which rejects it.
Private Function DatumArgument(ByVal v As Variant, ByRef datum As Long, _
                               ByRef bad As Variant) As Boolean
    v = CellValue(v, bad)
    If VarType(v) = vbString Then
        DatumArgument = TextArgument(GEXO_READ_DATUM, v, datum)
    Else
        DatumArgument = WholeArgument(v, datum, bad)
    End If
End Function
