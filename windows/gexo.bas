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

' The error GexoXY raises for a rejected call.
Public Const GEXO_ERR_REJECTED As Long = vbObjectError + 513

Private Type DoubleValue
    v As Double
End Type

Private Type DoubleWords
    lo As Long
    hi As Long
End Type

' True for +infinity, the DLL's only sign of a rejected call. Looks at the
' bits, so that no floating-point operation on an infinity is needed.
Public Function GexoIsRejected(ByVal value As Double) As Boolean
    Dim d As DoubleValue, w As DoubleWords
    d.v = value
    LSet w = d
    GexoIsRejected = (w.hi = &H7FF00000) And (w.lo = 0)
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
